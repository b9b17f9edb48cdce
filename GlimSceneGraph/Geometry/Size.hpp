/*
 * Holds a width and a height, zero by default.
 */
#pragma once

namespace glim::sg {

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

}  // namespace glim::sg
