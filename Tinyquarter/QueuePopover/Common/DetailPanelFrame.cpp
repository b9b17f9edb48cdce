/*
 * Pure geometry for placing and sizing the popover's panels and lists.
 */
#include "Tinyquarter/QueuePopover/Common/DetailPanelFrame.hpp"

#include <algorithm>

namespace glim::app {

sg::Rect detachedPanelFrame(const sg::Rect& anchor, double width, double height, double gap,
                            const sg::Rect& bounds) {
    double x = anchor.maxX() + gap;
    if (bounds.maxX() < x + width) x = anchor.minX() - gap - width;
    x = std::max(x, bounds.minX());
    x = std::min(x, bounds.maxX() - width);
    // With y pointing up, maxY is the top edge, so subtracting the height aligns the tops.
    double y = std::max(bounds.minY(), anchor.maxY() - height);
    y = std::min(y, bounds.maxY() - height);
    return sg::Rect{{x, y}, {width, height}};
}

// For a width of 300 and a narrowest of 200, a room of 250 gives 250, but a room of 150 gives 300.
double detachedPanelWidth(const sg::Rect& anchor, double width, double narrowest, double gap,
                          const sg::Rect& bounds) {
    const double room = std::max(bounds.maxX() - anchor.maxX() - gap, anchor.minX() - gap - bounds.minX());
    if (room >= width || room < narrowest) return width;
    return room;
}

double contentCap(const std::optional<sg::Rect>& usable) {
    if (!usable) return 600;
    return std::max(usable->size.height * 0.75, 260.0);
}

// The header takes 30: under a cap of 600, content of 900 gets 570 and content of 10 gets 20.
int detailScrollHeight(int content, int contentCap) {
    return std::min(std::max(contentCap - 30, 80), std::max(content, 20));
}

// The minimum bounds the room, not the content: a list of 40 stays at 40.
int cappedListHeight(int content, int rest, int cap) {
    constexpr int minimumListHeight = 60;
    return std::min(content, std::max(cap - rest, minimumListHeight));
}

}  // namespace glim::app
