/*
 * Converts panel corners to and from their raw strings and picks a corner for a point. Writing
 * goes through the switch and reading through allFloatingPanelCorners, so a new corner has to be
 * added to both.
 */
#include "Tinyquarter/Geometry/FloatingPanelCorner.hpp"

#include "Tinyquarter/Geometry/RawValues.hpp"

namespace glim::app {

std::string_view rawValue(FloatingPanelCorner corner) {
    switch (corner) {
        case FloatingPanelCorner::topLeft:
            return "topLeft";
        case FloatingPanelCorner::topRight:
            return "topRight";
        case FloatingPanelCorner::bottomLeft:
            return "bottomLeft";
        case FloatingPanelCorner::bottomRight:
            return "bottomRight";
    }
    // Reached only by a value that is no named enumerator, such as one cast from an integer.
    return "topLeft";
}

std::optional<FloatingPanelCorner> floatingPanelCorner(std::string_view raw) {
    return fromRawValue(allFloatingPanelCorners, raw);
}

FloatingPanelCorner nearestCorner(sg::Point point, const sg::Rect& rect) {
    // Strict comparisons settle the middle lines: with x from 0 to 100, x = 50 is not right.
    const bool right = point.x > rect.midX();
    const bool top = point.y > rect.midY();
    if (top) return right ? FloatingPanelCorner::topRight : FloatingPanelCorner::topLeft;
    return right ? FloatingPanelCorner::bottomRight : FloatingPanelCorner::bottomLeft;
}

}  // namespace glim::app
