#pragma once

#include "GlimScene/Layout/OfficeLayout.hpp"
#include "GlimScene/Placement/OfficeReading.hpp"

#include <map>
#include <vector>

namespace glim::scene {

// One zone's slots and the sessions that wait for one, in waiting order.
struct ZoneAssignment {
    std::map<SessionID, int> seats;
    std::vector<SessionID> waiting;

    bool operator==(const ZoneAssignment&) const = default;
};

// Who holds which desk and idle slot. A readable session keeps its slot while it stays in its
// zone; newcomers take the lowest free slots in contender order, then the slots of sessions
// shown unknown, which wait behind every readable session.
struct OfficeOccupancy {
    std::map<SessionID, int> desks;
    std::map<SessionID, int> idle;
    std::vector<SessionID> deskWaiting;
    std::vector<SessionID> idleWaiting;

    // Only the slot maps of `previous` are read.
    static OfficeOccupancy assign(const OfficeReading& reading, const OfficeLayout& layout,
                                  const OfficeOccupancy& previous);
    static OfficeOccupancy assign(const Snapshot& snapshot, const OfficeLayout& layout,
                                  const OfficeOccupancy& previous);
    static ZoneAssignment assignZone(const std::map<SessionID, int>& previous,
                                     const std::vector<Contender>& contenders, int slotCount);

    bool operator==(const OfficeOccupancy&) const = default;
};

}  // namespace glim::scene
