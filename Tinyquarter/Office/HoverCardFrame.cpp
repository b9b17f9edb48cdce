/*
 * Centres a card over an anchor point, then clamps it between the room's sides.
 */
#include "Tinyquarter/Office/HoverCardFrame.hpp"

#include <algorithm>

namespace glim::app {

sg::Rect hoverCardFrame(sg::Point anchor, sg::Size card, const sg::Rect& room) {
    constexpr double inset = 8;
    const double width = std::min(card.width, std::max(room.size.width - 2 * inset, 0.0));
    double x = anchor.x - width / 2;
    if (x <= room.minX() + inset)
        x = room.minX() + inset;
    // In a room from 0 to 200, a card 100 wide anchored at 190 moves from 140 to 92.
    x = std::min(x, room.maxX() - inset - width);
    return {{x, anchor.y + 2}, {width, card.height}};
}

}  // namespace glim::app
