#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"
#include "GlimCore/Store/Snapshot.hpp"

#include <set>

namespace glim::app {

// What the island's live activity shows, as the notifications must leave it out.
struct LiveApprovalAlerts {
    std::set<PendingRequestID> covered{};
    // Covered approvals the user has since opened from the island.
    std::set<ApprovalID> reviewed{};

    bool operator==(const LiveApprovalAlerts&) const = default;
};

// The snapshot without the approvals the island covers or the user reviewed there, and without
// questions; with `keepFirstCovered` the oldest covered request stays when it is an approval.
// Unchanged when nothing is covered or reviewed.
Snapshot visibleSnapshot(const Snapshot& snapshot, bool keepFirstCovered, const LiveApprovalAlerts& alerts);

}  // namespace glim::app
