#pragma once

#include <cstddef>

#include "GlimCore/Model/Identifiers.hpp"

namespace glim {

// How many of one project's agents show each state.
struct FloorSummary {
    FloorID floor{};  // the project path
    std::ptrdiff_t blocked = 0;
    std::ptrdiff_t errored = 0;
    std::ptrdiff_t working = 0;
    std::ptrdiff_t idle = 0;
    std::ptrdiff_t unknown = 0;

    std::ptrdiff_t total() const { return blocked + errored + working + idle + unknown; }
    std::ptrdiff_t needingAttention() const { return blocked + errored; }

    bool operator==(const FloorSummary&) const = default;
};

}  // namespace glim
