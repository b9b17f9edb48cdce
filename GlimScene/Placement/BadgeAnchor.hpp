#pragma once

#include "GlimScene/Layout/LayoutGeometry.hpp"

namespace glim::scene {

// Where a character's badge picture stands: its bottom centre, in room pixels. The badge rides
// above the head; a character near the room's top edge (the gym) would lose it past the
// wall, so there it hangs below the head, beside the body.
// `pictureHeight` runs from the bottom of the badge's frame to its topmost drawn pixel.
LayoutPoint badgeAnchor(LayoutPoint feet, double pictureHeight);

}  // namespace glim::scene
