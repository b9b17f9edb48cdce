#pragma once

#include <cstddef>

namespace glim {

// Mixes a field's hash into a running hash, so that every field counts, in order.
inline std::size_t combineHash(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace glim
