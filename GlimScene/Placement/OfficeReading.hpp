#pragma once

#include "GlimCore/Store/Snapshot.hpp"
#include "GlimScene/Placement/SessionSet.hpp"
#include "GlimScene/Placement/SpritePlacement.hpp"

#include <map>
#include <optional>
#include <vector>

namespace glim::scene {

// One session competing for a desk or an idle slot.
struct Contender {
    SessionID session;
    Date lastEventAt;
    bool readable = true;  // false while its shown state is unknown

    bool operator==(const Contender&) const = default;
};

// Readable first, then the most recently active, then by session text.
bool precedes(const Contender& a, const Contender& b);

// One pass over a snapshot's agents by shown state.
struct Census {
    std::vector<Contender> workspaceContenders;  // working, blocked and unknown, in agent order
    std::vector<Contender> chillContenders;      // idle
    SessionSet unknownSessions;
    std::map<SessionID, Badge> badges;  // blocked sessions only
    std::vector<SharedValue<Agent>> erroredAgents;

    bool operator==(const Census&) const = default;
};

// What the office reads of one snapshot, worked out once per apply: the pending requests, the
// agents by session, the census and the session standing in the audience. It points into the
// snapshot and must not outlive it.
struct OfficeReading {
    const Snapshot* snapshot = nullptr;
    std::vector<PendingRequest> pending;
    std::vector<const Agent*> agentsInOrder;  // one per session, the first listed, in session order
    Census census;
    std::optional<SessionID> audience;

    static OfficeReading of(const Snapshot& snapshot);

    const Agent* agent(const SessionID& session) const;
};

Census census(const Snapshot& snapshot, const std::vector<PendingRequest>& pending);
// The session of the oldest pending request whose session has an agent.
std::optional<SessionID> audienceSession(const std::vector<PendingRequest>& pending,
                                         const OfficeReading& reading);

}  // namespace glim::scene
