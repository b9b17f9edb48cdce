#pragma once

#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "GlimSceneGraph/Geometry/Transform.hpp"

#include <QRectF>

namespace glim::sg {

// How a node's own space lands on the device: `toScene` maps it into the scene, and the scene
// (y up, `sceneHeight` tall) is drawn `scale` device pixels per point with y turned down.
struct PaintContext {
    Transform toScene;
    double scale = 1;
    double sceneHeight = 0;

    // The device rectangle of a rectangle in the node's space, its corner moved to the nearest
    // whole device pixel so sprites and tiles never straddle pixels.
    QRectF snappedDeviceRect(const Rect& local) const;
    bool mirroredX() const { return toScene.scaleX < 0; }
    bool mirroredY() const { return toScene.scaleY < 0; }
};

}  // namespace glim::sg
