#include "Tinyquarter/Hud/HudCardPlacement.hpp"

#include <cmath>

namespace glim::app {

int hudCardOffset(bool detailRailVisible, int contentWidth) {
    if (!detailRailVisible)
        return 0;
    return -static_cast<int>(std::lround((contentWidth + 12) * 0.5));
}

QRect hudCardRect(const QRect& screen, QSize size, int offset) {
    const int left = screen.x() + (screen.width() - size.width()) / 2 + offset;
    const int top = screen.y() + (screen.height() - size.height()) / 2;
    return {QPoint(left, top), size};
}

}  // namespace glim::app
