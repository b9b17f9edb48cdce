#pragma once

namespace glim::sg {

// A straight (not premultiplied) colour with channels from 0 to 1.
struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const Colour&) const = default;

    static constexpr Colour clear() { return {0, 0, 0, 0}; }
    static constexpr Colour black() { return {0, 0, 0, 1}; }
    static constexpr Colour white() { return {1, 1, 1, 1}; }
    // From 0–255 channels, as art and palettes give them.
    static constexpr Colour rgb(int red, int green, int blue, double alpha = 1) {
        return {red / 255.0, green / 255.0, blue / 255.0, alpha};
    }
};

}  // namespace glim::sg
