#pragma once

#include "GlimScene/Layout/LayoutGeometry.hpp"

#include <string>
#include <vector>

namespace glim::scene {

// The floor tiles under and around one character's feet. The feet are part of the value, so a
// patch cut a fraction of a pixel away is a different patch even with the same tiles.
struct FloorPatch {
    LayoutPoint feet;
    int tileSize = 0;
    int firstColumn = 0;  // may lie outside the room: edge tiles repeat
    int firstRow = 0;
    std::vector<std::vector<std::string>> tiles;  // rows from the top, names from the left

    bool operator==(const FloorPatch&) const = default;
};

}  // namespace glim::scene
