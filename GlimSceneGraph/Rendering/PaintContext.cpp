/*
 * Maps a node's rectangle through the scene to the device, rounding only the corner; width and
 * height keep their fractions.
 */
#include "GlimSceneGraph/Rendering/PaintContext.hpp"

#include <cmath>

namespace glim::sg {

QRectF PaintContext::snappedDeviceRect(const Rect& local) const {
    const Rect inScene = toScene.apply(local);
    const double left = std::round(inScene.minX() * scale);
    const double top = std::round((sceneHeight - inScene.maxY()) * scale);
    return {left, top, inScene.size.width * scale, inScene.size.height * scale};
}

}  // namespace glim::sg
