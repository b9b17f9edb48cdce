/*
 * Turns scene frames into device pixel rectangles, flipping y, and joins them into one region.
 */
#include "GlimSceneGraph/Rendering/DamageRect.hpp"

#include <algorithm>
#include <cmath>

namespace glim::sg {
namespace {

constexpr int strokeMargin = 1;

}  // namespace

QRect damageRect(const Rect& inScene, double scale, double sceneHeight) {
    const double left = inScene.minX() * scale;
    const double top = (sceneHeight - inScene.maxY()) * scale;
    const double x0 = std::floor(std::min(left, std::round(left)));
    const double y0 = std::floor(std::min(top, std::round(top)));
    // With left 10.4 and a scaled width of 5, the snapped corner is 10, so x0 is 10 and x1 is
    // ceil(15.4) = 16.
    const double x1 = std::ceil(std::max(left, std::round(left)) + inScene.size.width * scale);
    const double y1 = std::ceil(std::max(top, std::round(top)) + inScene.size.height * scale);
    // QRect includes its second point, hence the -1: here columns 9 to 16.
    return {QPoint(static_cast<int>(x0) - strokeMargin, static_cast<int>(y0) - strokeMargin),
            QPoint(static_cast<int>(x1) + strokeMargin - 1, static_cast<int>(y1) + strokeMargin - 1)};
}

QRegion damageRegion(const std::vector<Rect>& frames, double scale, double sceneHeight) {
    QRegion region;
    for (const Rect& frame : frames) region += damageRect(frame, scale, sceneHeight);
    return region;
}

}  // namespace glim::sg
