#pragma once

#include "GlimScene/Layout/OfficeLayout.hpp"
#include "GlimScene/Placement/OfficeOccupancy.hpp"
#include "GlimScene/Placement/OfficeReading.hpp"
#include "GlimScene/Placement/SpritePlacement.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glim::scene {

// The hair colour an agent is drawn with, if any.
using HairChoice = std::function<std::optional<std::string>(const Agent&)>;

// From a snapshot and the occupancy to what the scene draws: pure functions of values.
namespace placement {

// The audience first, then desks and idle slots by slot, then errored agents by session text
// on the couch, in the gym and along the row at y 40. Sessions shown unknown are not drawn.
std::vector<SpritePlacement> placements(const OfficeReading& reading, const OfficeOccupancy& occupancy,
                                        const OfficeLayout& layout, const HairChoice& hair);
std::vector<SpritePlacement> freshPlacements(const Snapshot& snapshot, const OfficeLayout& layout,
                                             const HairChoice& hair);
// The workspace tag first; the layout is not read.
std::vector<OverflowTag> overflowTags(const OfficeReading& reading, const OfficeOccupancy& occupancy);
std::vector<OverflowTag> freshOverflowTags(const Snapshot& snapshot, const OfficeLayout& layout);
OwnerPlacement owner(const OfficeReading& reading, const OfficeLayout& layout);

}  // namespace placement

}  // namespace glim::scene
