/*
 * Condenses a snapshot into the lookups that seating and drawing share. OfficeReading::of collects
 * the pending requests and a sorted agent list, has census group the agents by shown state, and
 * picks the audience last. Lookups by session are binary searches through agent(), so the list
 * must stay in session order.
 */
#include "GlimScene/Placement/OfficeReading.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace glim::scene {

// This is a strict ordering, as std::stable_sort requires: equal contenders compare false both
// ways. A readable session with an old event still precedes an unreadable one with a newer event.
bool precedes(const Contender& a, const Contender& b) {
    if (a.readable != b.readable) {
        return a.readable;
    }
    if (a.lastEventAt != b.lastEventAt) {
        return a.lastEventAt > b.lastEventAt;
    }
    return a.session < b.session;
}

Census census(const Snapshot& snapshot, const std::vector<PendingRequest>& pending) {
    Census result;
    for (const auto& shared : snapshot.agents) {
        const Agent& agent = shared;
        const auto shown = snapshot.shownState(agent, pending);
        const Contender contender{agent.id, agent.lastEventAt, true};
        // The branch is chosen at compile time for each state type. The last one takes every state
        // not named above it, so a new state type would count as errored until it gets its own.
        std::visit(
            [&](const auto& state) {
                using State = std::decay_t<decltype(state)>;
                if constexpr (std::is_same_v<State, AgentState::Working>) {
                    result.workspaceContenders.push_back(contender);
                } else if constexpr (std::is_same_v<State, AgentState::Blocked>) {
                    result.workspaceContenders.push_back(contender);
                    // The end hint makes this cheap while agents come in session order; in another
                    // order the entry still lands correctly. A repeated session keeps its last
                    // badge.
                    result.badges.insert_or_assign(
                        result.badges.end(), agent.id,
                        state.request.isInput() ? Badge::needsInput : Badge::needsApproval);
                } else if constexpr (std::is_same_v<State, AgentState::Unknown>) {
                    result.workspaceContenders.push_back({agent.id, agent.lastEventAt, false});
                    result.unknownSessions.insert(agent.id);
                } else if constexpr (std::is_same_v<State, AgentState::Idle>) {
                    result.chillContenders.push_back(contender);
                } else {
                    result.erroredAgents.push_back(shared);
                }
            },
            shown.value);
    }
    return result;
}

// Requests whose session has no agent are passed over and the first match in list order wins. The
// reading needs agentsInOrder filled and sorted before this call.
std::optional<SessionID> audienceSession(const std::vector<PendingRequest>& pending,
                                         const OfficeReading& reading) {
    for (const auto& request : pending) {
        if (reading.agent(request.session()) != nullptr) {
            return request.session();
        }
    }
    return std::nullopt;
}

OfficeReading OfficeReading::of(const Snapshot& snapshot) {
    OfficeReading reading;
    reading.snapshot = &snapshot;
    reading.pending = snapshot.pendingRequests();
    auto& agents = reading.agentsInOrder;
    agents.reserve(snapshot.agents.size());
    for (const auto& agent : snapshot.agents) {
        agents.push_back(&agent.get());
    }
    // Snapshots list agents in session order; a stable sort keeps the first of a session first.
    const auto bySession = [](const Agent* a, const Agent* b) { return a->id < b->id; };
    if (!std::is_sorted(agents.begin(), agents.end(), bySession)) {
        std::stable_sort(agents.begin(), agents.end(), bySession);
    }
    agents.erase(std::unique(agents.begin(), agents.end(),
                             [](const Agent* a, const Agent* b) { return a->id == b->id; }),
                 agents.end());
    reading.census = scene::census(snapshot, reading.pending);
    reading.audience = audienceSession(reading.pending, reading);
    return reading;
}

const Agent* OfficeReading::agent(const SessionID& session) const {
    const auto found =
        std::lower_bound(agentsInOrder.begin(), agentsInOrder.end(), session,
                         [](const Agent* agent, const SessionID& id) { return agent->id < id; });
    // lower_bound stops at the first session not less than the one sought, which may be a
    // different one, so the id is compared before the agent is returned.
    return found == agentsInOrder.end() || (*found)->id != session ? nullptr : *found;
}

}  // namespace glim::scene
