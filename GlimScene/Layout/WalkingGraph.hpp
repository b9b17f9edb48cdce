#pragma once

#include "GlimScene/Layout/LayoutGeometry.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim::scene {

// The aisles of the room: named waypoints joined by axis-parallel edges, a tree. Built once on
// first use (safe from any thread) and never changed.
class WalkingGraph {
public:
    static const WalkingGraph& shared();

    std::optional<LayoutPoint> position(std::string_view waypoint) const;
    // Breadth-first in edge order, from `first` to `goal` inclusive; empty when either is not a
    // waypoint or no path joins them.
    std::vector<std::string> path(std::string_view first, std::string_view goal) const;

private:
    WalkingGraph();

    std::map<std::string, LayoutPoint, std::less<>> positions_;
    std::map<std::string, std::vector<std::string>, std::less<>> neighbours_;
};

}  // namespace glim::scene
