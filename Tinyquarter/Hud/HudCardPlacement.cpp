/*
 * Integer arithmetic that turns the rail state and the screen's rectangles into the card's
 * rectangle.
 */
#include "Tinyquarter/Hud/HudCardPlacement.hpp"

#include <algorithm>
#include <cmath>

namespace glim::app {

int hudCardOffset(bool detailRailVisible, int contentWidth) {
    if (!detailRailVisible) return 0;
    // A content width of 400 gives -206.
    return -static_cast<int>(std::lround((contentWidth + 12) * 0.5));
}

QRect hudCardRect(const QRect& screen, QSize size, int offset, const QRect& available,
                  std::optional<int> keptTop) {
    const int left = screen.x() + (screen.width() - size.width()) / 2 + offset;
    int top = keptTop ? screen.y() + *keptTop : screen.y() + (screen.height() - size.height()) / 2;
    // `QRect::bottom()` is one less than top plus height, hence the + 1.
    top = std::max(available.top(), std::min(top, available.bottom() + 1 - size.height()));
    return {QPoint(left, top), size};
}

}  // namespace glim::app
