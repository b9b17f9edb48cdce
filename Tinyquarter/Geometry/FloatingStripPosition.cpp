#include "Tinyquarter/Geometry/FloatingStripPosition.hpp"

#include "Tinyquarter/Geometry/RawValues.hpp"

namespace glim::app {

std::string_view rawValue(FloatingStripPosition position) {
    switch (position) {
        case FloatingStripPosition::topLeft: return "topLeft";
        case FloatingStripPosition::topCentre: return "topCentre";
        case FloatingStripPosition::topRight: return "topRight";
        case FloatingStripPosition::bottomLeft: return "bottomLeft";
        case FloatingStripPosition::bottomCentre: return "bottomCentre";
        case FloatingStripPosition::bottomRight: return "bottomRight";
    }
    return "topLeft";
}

std::optional<FloatingStripPosition> floatingStripPosition(std::string_view raw) {
    return fromRawValue(allFloatingStripPositions, raw);
}

HorizontalThird horizontalThird(double x, const sg::Rect& rect) {
    const double third = rect.size.width / 3;
    if (x < rect.minX() + third)
        return HorizontalThird::left;
    if (x > rect.maxX() - third)
        return HorizontalThird::right;
    return HorizontalThird::middle;
}

FloatingStripPosition positionFromThird(HorizontalThird third, bool top) {
    switch (third) {
        case HorizontalThird::left: return top ? FloatingStripPosition::topLeft : FloatingStripPosition::bottomLeft;
        case HorizontalThird::middle:
            return top ? FloatingStripPosition::topCentre : FloatingStripPosition::bottomCentre;
        case HorizontalThird::right: return top ? FloatingStripPosition::topRight : FloatingStripPosition::bottomRight;
    }
    return FloatingStripPosition::topLeft;
}

FloatingStripPosition positionForDrop(FloatingPanelTuckEdge edge, sg::Point point, const sg::Rect& visibleFrame) {
    const bool upper = point.y > visibleFrame.midY();
    switch (edge) {
        case FloatingPanelTuckEdge::left: return upper ? FloatingStripPosition::topLeft : FloatingStripPosition::bottomLeft;
        case FloatingPanelTuckEdge::right:
            return upper ? FloatingStripPosition::topRight : FloatingStripPosition::bottomRight;
        case FloatingPanelTuckEdge::top: return positionFromThird(horizontalThird(point.x, visibleFrame), true);
        case FloatingPanelTuckEdge::bottom: return positionFromThird(horizontalThird(point.x, visibleFrame), false);
    }
    return FloatingStripPosition::topLeft;
}

}  // namespace glim::app
