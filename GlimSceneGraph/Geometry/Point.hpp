#pragma once

namespace glim::sg {

// A point in scene space: x to the right, y up from the bottom edge.
struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

}  // namespace glim::sg
