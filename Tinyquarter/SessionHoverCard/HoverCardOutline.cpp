/*
 * Traces body and pointer as one closed clockwise path, so that a fill or stroke treats them as a
 * single shape.
 */
#include "Tinyquarter/SessionHoverCard/HoverCardOutline.hpp"

#include <algorithm>

namespace glim::app {

namespace {

constexpr double radius = 12;
constexpr double pointerHalf = 6;
constexpr double pointerInset = 14;

}  // namespace

QPainterPath hoverCardOutline(QSizeF bounds, PointerEdge edge, double pointerX) {
    const double left = 1;
    const double width = std::max(0.0, bounds.width() - 2);
    const double top = edge == PointerEdge::top ? 7 : 1;
    const double height = std::max(0.0, bounds.height() - 9);
    const double right = left + width;
    const double bottom = top + height;
    // Keeps the pointer clear of the corners: for bounds 100 wide, a pointerX of 5 becomes 15 and
    // 95 becomes 85. On a body narrower than 28 the left limit wins.
    const double x = std::max(left + pointerInset, std::min(pointerX, right - pointerInset));
    // Halving the sides stops opposite corners from overlapping: a body 16 high gets a radius of
    // 8.
    const double r = std::min({radius, width / 2, height / 2});

    QPainterPath path;
    path.moveTo(left + r, top);
    if (edge == PointerEdge::top) {
        path.lineTo(x - pointerHalf, top);
        path.lineTo(x, 1);
        path.lineTo(x + pointerHalf, top);
    }
    path.lineTo(right - r, top);
    // Qt measures arc angles counter-clockwise, so the sweep of -90 turns clockwise, starting
    // where the last line ended.
    path.arcTo(right - 2 * r, top, 2 * r, 2 * r, 90, -90);
    path.lineTo(right, bottom - r);
    path.arcTo(right - 2 * r, bottom - 2 * r, 2 * r, 2 * r, 0, -90);
    if (edge == PointerEdge::bottom) {
        path.lineTo(x + pointerHalf, bottom);
        path.lineTo(x, bounds.height() - 1);
        path.lineTo(x - pointerHalf, bottom);
    }
    path.lineTo(left + r, bottom);
    path.arcTo(left, bottom - 2 * r, 2 * r, 2 * r, 270, -90);
    path.lineTo(left, top + r);
    path.arcTo(left, top, 2 * r, 2 * r, 180, -90);
    path.closeSubpath();
    return path;
}

}  // namespace glim::app
