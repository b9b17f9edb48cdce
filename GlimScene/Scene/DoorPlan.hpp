#pragma once

#include "GlimScene/Scene/ActiveWalk.hpp"

#include <vector>

namespace glim::scene {

// Seconds from now during which the door must stand open.
struct DoorInterval {
    double start = 0;
    double end = 0;

    bool operator==(const DoorInterval&) const = default;
};

// The open intervals of the walkers still to pass the door, sorted, and joined where the door
// would not have time to shut and open again.
std::vector<DoorInterval> doorIntervals(const std::vector<SharedWalk>& walks, double openDuration);

}  // namespace glim::scene
