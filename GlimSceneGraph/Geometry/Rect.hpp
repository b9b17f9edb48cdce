#pragma once

#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Size.hpp"

namespace glim::sg {

// A rectangle in y-up space: `origin` is its bottom-left corner. Sizes are never negative in
// rectangles this layer makes; `standardised` turns a rectangle given with a negative side around.
struct Rect {
    Point origin;
    Size size;

    bool operator==(const Rect&) const = default;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }

    // Half-open on both axes, so two rectangles that touch never both contain their shared edge,
    // and an empty rectangle contains nothing.
    bool contains(Point point) const;
    Rect standardised() const;
};

}  // namespace glim::sg
