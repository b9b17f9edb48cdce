/*
 * Places a card above the described rectangle, flips it below if the screen demands it, and clamps
 * it last, so the clamp applies to whichever side was chosen.
 */
#include "Tinyquarter/Office/HoverCardPlacement.hpp"

#include <algorithm>

namespace glim::app {

HoverCardPlacement hoverCardPlacement(const sg::Rect& described, sg::Size card, const sg::Rect& room,
                                      const std::optional<sg::Rect>& screen) {
    constexpr double inset = 8;
    constexpr double gap = 2;
    // A room narrower than both insets gives width zero, not a negative one.
    const double width = std::min(card.width, std::max(room.size.width - 2 * inset, 0.0));
    double x = described.midX() - width / 2;
    if (x <= room.minX() + inset) x = room.minX() + inset;
    x = std::min(x, room.maxX() - inset - width);
    double y = described.maxY() + gap;
    PointerEdge edge = PointerEdge::bottom;
    if (screen) {
        const double below = described.minY() - gap - card.height;
        const double spaceAbove = screen->maxY() - described.maxY();
        const double spaceBelow = described.minY() - screen->minY();
        // On a screen from 0 to 600, a card 100 high over a rectangle from 550 to 580 would reach
        // 682, so it drops to 448. If it fits on neither side, the roomier one wins.
        if (y + card.height > screen->maxY() && (below >= screen->minY() || spaceBelow > spaceAbove)) {
            y = below;
            edge = PointerEdge::top;
        }
        // The upper bound is applied last, so a card wider than the screen keeps its right edge in
        // view.
        x = std::min(std::max(x, screen->minX()), screen->maxX() - width);
        // The name line is the card's top: on a screen lower than the card, that stays in sight.
        y = std::min(std::max(y, screen->minY()), screen->maxY() - card.height);
    }
    return {{{x, y}, {width, card.height}}, edge};
}

}  // namespace glim::app
