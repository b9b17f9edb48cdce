/*
 * Works out the size first and the position second, because the origin is clamped with the whole
 * frame's size, not the content's.
 */
#include "Tinyquarter/Recovery/RecoveryWindowPlacement.hpp"

#include <algorithm>

namespace glim::app {

RecoveryWindowPlacement RecoveryWindowPlacement::compute(const std::optional<sg::Rect>& given,
                                                         const sg::Rect& parent, sg::Size frameExtra) {
    const sg::Rect area = given.value_or(sg::Rect{{0, 0}, {1024, 768}});
    // An area 500 wide gives 436. One 200 wide gives 240, which no longer fits, so the outer max
    // below pins the frame to minX.
    const double width = std::min(std::max(area.size.width - 64, 240.0), 600.0);
    const double height = std::min(std::max(area.size.height - 96, 160.0), 420.0);
    const double frameWidth = width + frameExtra.width;
    const double frameHeight = height + frameExtra.height;
    const double x =
        std::max(area.minX(), std::min(area.maxX() - frameWidth, parent.midX() - frameWidth / 2));
    const double y =
        std::max(area.minY(), std::min(area.maxY() - frameHeight, parent.midY() - frameHeight / 2));
    return {.content = {width, height},
            .minimum = {std::min(width, 360.0), std::min(height, 220.0)},
            .origin = {x, y}};
}

}  // namespace glim::app
