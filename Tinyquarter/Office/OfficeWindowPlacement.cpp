/*
 * Computes where a panel sits in a frame and picks a screen, both from the arguments alone.
 */
#include "Tinyquarter/Office/OfficeWindowPlacement.hpp"

#include "Tinyquarter/Geometry/StableScreenIdentifier.hpp"

namespace glim::app {

sg::Point panelOrigin(FloatingPanelCorner corner, sg::Size size, const sg::Rect& visibleFrame) {
    const bool right = corner == FloatingPanelCorner::topRight || corner == FloatingPanelCorner::bottomRight;
    const bool bottom =
        corner == FloatingPanelCorner::bottomLeft || corner == FloatingPanelCorner::bottomRight;
    // The origin is the panel's lower left corner, so right and top also take off its size: 300 by
    // 200 at the top right of a frame from 0, 0 to 1000, 800 lands at 688, 536.
    return {right ? visibleFrame.maxX() - size.width - 12 : visibleFrame.minX() + 12,
            bottom ? visibleFrame.minY() + 12 : visibleFrame.maxY() - size.height - 64};
}

QScreen* targetScreen(const std::optional<std::string>& pinned, const QList<QScreen*>& screens,
                      QScreen* primary) {
    // A pinned identifier that matches no screen falls through to the primary.
    if (pinned)
        for (QScreen* screen : screens)
            if (stableIdentifier(*screen) == pinned) return screen;
    if (primary != nullptr) return primary;
    return screens.isEmpty() ? nullptr : screens.front();
}

}  // namespace glim::app
