#pragma once

#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"

namespace glim::sg {

// The only transforms nodes have: a scale per axis (−1 mirrors) followed by a translation.
struct Transform {
    double scaleX = 1;
    double scaleY = 1;
    double x = 0;
    double y = 0;

    bool operator==(const Transform&) const = default;

    Point apply(Point point) const { return {x + scaleX * point.x, y + scaleY * point.y}; }
    // The standardised image of `rect`: a mirrored rectangle keeps a positive size.
    Rect apply(const Rect& rect) const;
    // This transform applied after `inner` (inner maps a child's space into ours).
    Transform after(const Transform& inner) const;
};

}  // namespace glim::sg
