#pragma once

#include <algorithm>
#include <cmath>

namespace glim::app::island {

inline double clamp01(double u) {
    return std::clamp(u, 0.0, 1.0);
}
// u·u·(3 − 2u) for u already in [0, 1].
inline double smoothstep(double u) {
    return u * u * (3 - 2 * u);
}
// Halves away from zero.
inline double nearest(double u) {
    return std::round(u);
}

}  // namespace glim::app::island
