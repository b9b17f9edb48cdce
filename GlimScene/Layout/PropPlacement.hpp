#pragma once

#include "GlimScene/Layout/LayoutGeometry.hpp"

#include <string>

namespace glim::scene {

// One piece of furniture. The anchor is the bottom centre of its picture; the drawing depth is
// anchor.y + zBias. Flat props lie on the floor beneath everything that stands.
struct PropPlacement {
    std::string prop;
    LayoutPoint anchor;
    bool flat = false;
    double zBias = 0;
    bool flipped = false;

    bool operator==(const PropPlacement&) const = default;
};

}  // namespace glim::scene
