#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/Circles/CirclesNote.hpp"
#include "GlimCore/History/OutcomeHistorySnapshot.hpp"
#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Model/InputRequest.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/Recovery/RecoverySnapshot.hpp"
#include "GlimCore/Store/FloorSummary.hpp"
#include "GlimCore/Store/GlyphState.hpp"
#include "GlimCore/Store/SharedValue.hpp"
#include "GlimCore/Usage/HarnessStatus.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// What the agent store publishes after each change: every reader sees the system's state only
// through it. A value: copies are independent and equality compares values. Agents and the
// answered history are held as SharedValues, so consecutive snapshots share what one event left
// unchanged and a copy costs one pointer per agent.
struct Snapshot {
    // Not dismissed, sorted by the text of their SessionID.
    std::vector<SharedValue<Agent>> agents{};
    // In the order they first arrived.
    std::vector<ApprovalRequest> approvals{};
    std::vector<InputRequest> inputRequests{};
    // Registered harnesses, in registration order.
    std::vector<HarnessStatus> harnesses{};
    // Every time-dependent value below is computed for this moment.
    Date generatedAt{};
    double stallThreshold = 0;  // seconds
    OwnerStatus ownerStatus = OwnerStatus::available;
    std::optional<std::string> ownerStatusPersistenceError{};
    SharedValue<OutcomeHistorySnapshot> outcomeHistory{};
    RecoverySnapshot recovery{};
    // Going-in-circles notes of sessions shown working and not compacting their context.
    std::map<SessionID, CirclesNote> circlesNotes{};

    // Approvals and questions merged, each list kept in its own order; at each step the approval
    // goes first when it was requested no later than the question.
    std::vector<PendingRequest> pendingRequests() const;
    std::size_t pendingCount() const { return approvals.size() + inputRequests.size(); }
    std::size_t approvalCount() const { return approvals.size(); }
    std::set<SessionID> blockedSessions() const;
    std::size_t blockedCount() const { return blockedSessions().size(); }

    // Blocked with the session's first pending request; else its own blocked or errored state;
    // else, while compacting, working (thinking) or unknown when stale; else working shown as
    // unknown when stale; else its own state.
    AgentState shownState(const Agent& agent) const;
    // The same with pendingRequests() already at hand, for callers that ask for many agents.
    AgentState shownState(const Agent& agent, const std::vector<PendingRequest>& pending) const;
    // Seconds since the agent's last signal when that exceeds the stall threshold.
    std::optional<double> staleness(const Agent& agent) const;
    Liveness liveness(const Agent& agent) const;

    std::size_t workingCount() const;
    std::size_t erroredCount() const;
    std::size_t idleCount() const;
    std::size_t unknownCount() const;
    GlyphState glyphState() const;

    std::vector<SharedValue<Agent>> agentsWithOwedWork() const;
    // Denied operations and declined questions owed over all agents.
    std::pair<std::size_t, std::int64_t> owedCounts() const;

    // Distinct project paths in order of first appearance.
    std::vector<std::string> projectPaths() const;
    std::vector<SharedValue<Agent>> agentsInProject(const std::string& path) const;
    // Those of the project that show blocked or errored.
    std::vector<SharedValue<Agent>> attentionAgents(const std::string& path) const;
    std::vector<PendingRequest> pendingRequestsInProject(const std::string& path) const;
    FloorSummary floorSummary(const std::string& path) const;
    std::vector<FloorSummary> floorSummaries() const;

    bool operator==(const Snapshot&) const = default;

private:
    template <class Predicate>
    std::size_t countShown(Predicate predicate) const;
};

}  // namespace glim
