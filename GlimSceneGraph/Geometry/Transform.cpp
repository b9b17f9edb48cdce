/*
 * Maps rectangles and composes transforms by way of the point overload of apply.
 */
#include "GlimSceneGraph/Geometry/Transform.hpp"

namespace glim::sg {

Rect Transform::apply(const Rect& rect) const {
    const Point corner = apply(rect.origin);
    // Under a negative scale the mapped origin is the opposite corner, so the result is turned
    // around.
    return Rect{corner, {rect.size.width * scaleX, rect.size.height * scaleY}}.standardised();
}

Transform Transform::after(const Transform& inner) const {
    const Point offset = apply(Point{inner.x, inner.y});
    return {scaleX * inner.scaleX, scaleY * inner.scaleY, offset.x, offset.y};
}

}  // namespace glim::sg
