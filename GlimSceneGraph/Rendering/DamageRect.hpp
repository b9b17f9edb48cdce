#pragma once

#include "GlimSceneGraph/Geometry/Rect.hpp"

#include <QRect>
#include <QRegion>

#include <vector>

namespace glim::sg {

// The device pixels (y down, `scale` per point, as the scene is painted) that a node with this
// scene frame may touch: the frame before and after its corner is snapped to the pixel grid,
// rounded outward, with a pixel more on every side for strokes.
QRect damageRect(const Rect& inScene, double scale, double sceneHeight);
// The union of the damage rectangles of `frames`.
QRegion damageRegion(const std::vector<Rect>& frames, double scale, double sceneHeight);

}  // namespace glim::sg
