#pragma once

namespace glim::scene {

// A point of the office room in pixels: origin at the room's top-left corner, x to the east,
// y to the south. Scene code turns it into a y-up scene point once (see SceneCoordinates).
struct LayoutPoint {
    double x = 0;
    double y = 0;

    bool operator==(const LayoutPoint&) const = default;
};

struct LayoutSize {
    double width = 0;
    double height = 0;

    bool operator==(const LayoutSize&) const = default;
};

// (x, y) is the top-left corner.
struct LayoutRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }

    bool operator==(const LayoutRect&) const = default;
};

// Tile rows lower ..< upper.
struct RowRange {
    int lower = 0;
    int upper = 0;

    bool contains(int row) const { return row >= lower && row < upper; }

    bool operator==(const RowRange&) const = default;
};

}  // namespace glim::scene
