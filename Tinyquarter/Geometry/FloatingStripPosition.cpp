/*
 * Maps the bar's six positions to stored text, to the spot where a drop lands and to an origin
 * point. A drop on a side edge is settled by its height alone, one on the top or bottom edge by
 * the horizontal third it falls in. Coordinates are y-up, so a larger y is higher on the screen.
 */
#include "Tinyquarter/Geometry/FloatingStripPosition.hpp"

#include "Tinyquarter/Geometry/RawValues.hpp"

namespace glim::app {

std::string_view rawValue(FloatingStripPosition position) {
    // floatingStripPosition compares against these texts, so renaming one makes text stored
    // earlier come back as none.
    switch (position) {
        case FloatingStripPosition::topLeft:
            return "topLeft";
        case FloatingStripPosition::topCentre:
            return "topCentre";
        case FloatingStripPosition::topRight:
            return "topRight";
        case FloatingStripPosition::bottomLeft:
            return "bottomLeft";
        case FloatingStripPosition::bottomCentre:
            return "bottomCentre";
        case FloatingStripPosition::bottomRight:
            return "bottomRight";
    }
    return "topLeft";
}

std::optional<FloatingStripPosition> floatingStripPosition(std::string_view raw) {
    return fromRawValue(allFloatingStripPositions, raw);
}

HorizontalThird horizontalThird(double x, const sg::Rect& rect) {
    // For a frame from 0 to 900 a third is 300: 299 is left, 300 and 600 are middle, 601 is right.
    const double third = rect.size.width / 3;
    if (x < rect.minX() + third) return HorizontalThird::left;
    if (x > rect.maxX() - third) return HorizontalThird::right;
    return HorizontalThird::middle;
}

FloatingStripPosition positionFromThird(HorizontalThird third, bool top) {
    switch (third) {
        case HorizontalThird::left:
            return top ? FloatingStripPosition::topLeft : FloatingStripPosition::bottomLeft;
        case HorizontalThird::middle:
            return top ? FloatingStripPosition::topCentre : FloatingStripPosition::bottomCentre;
        case HorizontalThird::right:
            return top ? FloatingStripPosition::topRight : FloatingStripPosition::bottomRight;
    }
    return FloatingStripPosition::topLeft;
}

FloatingStripPosition positionForDrop(FloatingPanelTuckEdge edge, sg::Point point,
                                      const sg::Rect& visibleFrame) {
    // A point exactly on the middle line counts as lower.
    const bool upper = point.y > visibleFrame.midY();
    switch (edge) {
        case FloatingPanelTuckEdge::left:
            return upper ? FloatingStripPosition::topLeft : FloatingStripPosition::bottomLeft;
        case FloatingPanelTuckEdge::right:
            return upper ? FloatingStripPosition::topRight : FloatingStripPosition::bottomRight;
        case FloatingPanelTuckEdge::top:
            // The height is ignored here: a drop near the top edge gives a top position even from
            // the lower half.
            return positionFromThird(horizontalThird(point.x, visibleFrame), true);
        case FloatingPanelTuckEdge::bottom:
            return positionFromThird(horizontalThird(point.x, visibleFrame), false);
    }
    return FloatingStripPosition::topLeft;
}

sg::Point stripOrigin(FloatingStripPosition position, sg::Size size, const sg::Rect& visibleFrame) {
    // The right-hand value stands unless a left or centre position replaces it. For a frame from 0
    // to 1000 and a bar 200 wide: right 788, left 12, centre 400.
    double x = visibleFrame.maxX() - size.width - 12;
    if (position == FloatingStripPosition::topLeft || position == FloatingStripPosition::bottomLeft)
        x = visibleFrame.minX() + 12;
    else if (position == FloatingStripPosition::topCentre || position == FloatingStripPosition::bottomCentre)
        x = visibleFrame.midX() - size.width / 2;
    const bool bottom = position == FloatingStripPosition::bottomLeft ||
                        position == FloatingStripPosition::bottomCentre ||
                        position == FloatingStripPosition::bottomRight;
    // The origin is the bar's lowest y, so a top position also takes off the height: in a frame
    // from 0 to 800 a bar 40 high gets 748 at the top and 12 at the bottom.
    return {x, bottom ? visibleFrame.minY() + 12 : visibleFrame.maxY() - size.height - 12};
}

}  // namespace glim::app
