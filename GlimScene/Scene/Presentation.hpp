#pragma once

#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimScene/Placement/SessionSet.hpp"
#include "GlimScene/Placement/SpritePlacement.hpp"

#include <set>
#include <vector>

namespace glim::scene {

// How changes are shown: characters walk the routes, hop to their new place, or are put there.
enum class Movement { walk, jump, cut };

// What one apply draws. An equal presentation redraws nothing.
struct Presentation {
    std::vector<SpritePlacement> placements;
    std::vector<OverflowTag> overflow;
    OwnerPlacement owner;
    OwnerStatus ownerStatus = OwnerStatus::available;
    Movement movement = Movement::walk;
    SessionSet liveSessions;
    SessionSet erroredSessions;
    SessionSet passthroughSessions;
    std::vector<PendingRequest> requests;
    std::set<PendingRequestID> insistentRequests;  // at most the head request

    bool operator==(const Presentation&) const = default;
};

}  // namespace glim::scene
