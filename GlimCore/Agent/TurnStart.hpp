#pragma once

#include <cstdint>

#include "GlimSystem/Time/Date.hpp"

namespace glim {

// Where a turn began in an agent's output log: its output is the entries numbered above
// afterSequence.
struct TurnStart {
    std::int64_t afterSequence = 0;
    Date at{};

    bool operator==(const TurnStart&) const = default;
};

}  // namespace glim
