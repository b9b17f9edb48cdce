/*
 * Tests points against a rectangle and turns negative sides around; contains works on the
 * standardised copy, so either sign of size matches.
 */
#include "GlimSceneGraph/Geometry/Rect.hpp"

namespace glim::sg {

bool Rect::contains(Point point) const {
    const Rect rect = standardised();
    return point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY() && point.y < rect.maxY();
}

Rect Rect::standardised() const {
    Rect rect = *this;
    if (rect.size.width < 0) {
        // Width -4 at x 10 becomes width 4 at x 6, the same span.
        rect.origin.x += rect.size.width;
        rect.size.width = -rect.size.width;
    }
    if (rect.size.height < 0) {
        rect.origin.y += rect.size.height;
        rect.size.height = -rect.size.height;
    }
    return rect;
}

}  // namespace glim::sg
