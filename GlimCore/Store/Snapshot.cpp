/*
 * Derives what readers ask of one snapshot: the merged requests, the state an agent shows, counts,
 * the glyph and summaries by project. Nothing is cached, so each call works from the snapshot's
 * lists afresh. Counts, attention lists and floor summaries go through shownState, which lays
 * pending requests and staleness over an agent's own state, so they agree with what is shown for a
 * single agent. Methods that ask about many agents merge the requests once and pass the list
 * along.
 */
#include "GlimCore/Store/Snapshot.hpp"

#include <type_traits>
#include <unordered_set>
#include <variant>

namespace glim {

namespace {

bool isWorking(const AgentState& state) {
    return std::holds_alternative<AgentState::Working>(state.value);
}

}  // namespace

// This is a merge and not a sort, so a list that is out of time order stays so. Approvals
// requested at 5 and 2 with a question at 3 come out as 3, 5, 2.
std::vector<PendingRequest> Snapshot::pendingRequests() const {
    std::vector<PendingRequest> merged;
    merged.reserve(pendingCount());
    auto approval = approvals.begin();
    auto question = inputRequests.begin();
    while (approval != approvals.end() || question != inputRequests.end()) {
        // The end of the questions is tested first, so neither iterator is dereferenced at its
        // end. The loop condition ensures that one list still has a request when the other has run
        // out.
        const bool takeApproval =
            question == inputRequests.end() ||
            (approval != approvals.end() && approval->requestedAt <= question->requestedAt);
        if (takeApproval) {
            merged.push_back(PendingRequest{*approval++});
        } else {
            merged.push_back(PendingRequest{*question++});
        }
    }
    return merged;
}

// A session waiting on several requests appears once, so blockedCount() can be lower than
// pendingCount().
std::set<SessionID> Snapshot::blockedSessions() const {
    std::set<SessionID> sessions;
    for (const ApprovalRequest& request : approvals) sessions.insert(request.session);
    for (const InputRequest& request : inputRequests) sessions.insert(request.session);
    return sessions;
}

AgentState Snapshot::shownState(const Agent& agent) const {
    return shownState(agent, pendingRequests());
}

// The first match is the one shown, so `pending` must be in the order pendingRequests() gives. A
// pending request also hides an errored state.
AgentState Snapshot::shownState(const Agent& agent, const std::vector<PendingRequest>& pending) const {
    for (const PendingRequest& request : pending) {
        if (request.session() == agent.id) return {AgentState::Blocked{request}};
    }
    // Returned ahead of the staleness test, so an errored agent that has gone silent still shows
    // errored, not unknown.
    if (std::holds_alternative<AgentState::Blocked>(agent.state.value) ||
        std::holds_alternative<AgentState::Errored>(agent.state.value)) {
        return agent.state;
    }
    const bool stale = staleness(agent).has_value();
    // Compaction replaces the agent's own state: an idle agent that is compacting shows as working
    // and is counted so.
    if (agent.compaction) {
        if (stale) return {AgentState::Unknown{}};
        return {AgentState::Working{Activity::thinking}};
    }
    if (isWorking(agent.state) && stale) return {AgentState::Unknown{}};
    return agent.state;
}

std::optional<double> Snapshot::staleness(const Agent& agent) const {
    const Liveness current = liveness(agent);
    if (const auto* stale = std::get_if<Liveness::Stale>(&current.value)) return stale->age;
    return std::nullopt;
}

// Measured at generatedAt and not at the time of the call, so asking the same snapshot later does
// not age its agents.
Liveness Snapshot::liveness(const Agent& agent) const {
    return agent.liveness(generatedAt, stallThreshold);
}

template <class Predicate>
std::size_t Snapshot::countShown(Predicate predicate) const {
    // Merged once ahead of the loop; the one-argument shownState would merge again for each agent.
    const std::vector<PendingRequest> pending = pendingRequests();
    std::size_t count = 0;
    for (const Agent& agent : agents) {
        if (predicate(shownState(agent, pending))) ++count;
    }
    return count;
}

std::size_t Snapshot::workingCount() const {
    return countShown(isWorking);
}

std::size_t Snapshot::erroredCount() const {
    return countShown(
        [](const AgentState& state) { return std::holds_alternative<AgentState::Errored>(state.value); });
}

std::size_t Snapshot::idleCount() const {
    return countShown(
        [](const AgentState& state) { return std::holds_alternative<AgentState::Idle>(state.value); });
}

std::size_t Snapshot::unknownCount() const {
    return countShown(
        [](const AgentState& state) { return std::holds_alternative<AgentState::Unknown>(state.value); });
}

GlyphState Snapshot::glyphState() const {
    // Counts requests and not agents, so a request whose session has no entry in `agents` still
    // turns the glyph to blocked. The order of these tests is the precedence: one errored agent
    // outweighs several working ones.
    if (pendingCount() > 0) return GlyphState::blocked;
    if (erroredCount() >= 1) return GlyphState::errored;
    if (workingCount() > 0) return GlyphState::working;
    return GlyphState::quiet;
}

std::vector<SharedValue<Agent>> Snapshot::agentsWithOwedWork() const {
    std::vector<SharedValue<Agent>> owing;
    for (const SharedValue<Agent>& agent : agents) {
        if (!agent->owed.isEmpty()) owing.push_back(agent);
    }
    return owing;
}

std::pair<std::size_t, std::int64_t> Snapshot::owedCounts() const {
    std::pair<std::size_t, std::int64_t> counts{0, 0};
    for (const Agent& agent : agents) {
        counts.first += agent.owed.deniedOperations.size();
        counts.second += agent.owed.declinedQuestions;
    }
    return counts;
}

std::vector<std::string> Snapshot::projectPaths() const {
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    for (const Agent& agent : agents) {
        std::string path = agent.info.projectPath();
        // insert copies the path into the set, which leaves the local string free to be moved.
        // Paths a, b, a give a, b.
        if (seen.insert(path).second) paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<SharedValue<Agent>> Snapshot::agentsInProject(const std::string& path) const {
    std::vector<SharedValue<Agent>> inProject;
    for (const SharedValue<Agent>& agent : agents) {
        if (agent->info.projectPath() == path) inProject.push_back(agent);
    }
    return inProject;
}

std::vector<SharedValue<Agent>> Snapshot::attentionAgents(const std::string& path) const {
    const std::vector<PendingRequest> pending = pendingRequests();
    std::vector<SharedValue<Agent>> attention;
    for (const SharedValue<Agent>& agent : agentsInProject(path)) {
        const AgentState shown = shownState(agent, pending);
        if (std::holds_alternative<AgentState::Blocked>(shown.value) ||
            std::holds_alternative<AgentState::Errored>(shown.value)) {
            attention.push_back(agent);
        }
    }
    return attention;
}

std::vector<PendingRequest> Snapshot::pendingRequestsInProject(const std::string& path) const {
    std::set<SessionID> sessions;
    for (const Agent& agent : agentsInProject(path)) sessions.insert(agent.id);
    std::vector<PendingRequest> inProject;
    // The loop keeps the returned temporary vector alive and owns it, so its requests can be moved
    // out. A request whose session has no agent in this project is dropped.
    for (PendingRequest& request : pendingRequests()) {
        if (sessions.contains(request.session())) inProject.push_back(std::move(request));
    }
    return inProject;
}

FloorSummary Snapshot::floorSummary(const std::string& path) const {
    const std::vector<PendingRequest> pending = pendingRequests();
    FloorSummary summary{.floor = FloorID{path}};
    for (const Agent& agent : agentsInProject(path)) {
        // Each agent adds to at most one counter, and `blocked` counts agents: one with two
        // pending requests adds 1.
        std::visit(
            [&summary](const auto& state) {
                using State = std::decay_t<decltype(state)>;
                if constexpr (std::is_same_v<State, AgentState::Blocked>) ++summary.blocked;
                if constexpr (std::is_same_v<State, AgentState::Errored>) ++summary.errored;
                if constexpr (std::is_same_v<State, AgentState::Working>) ++summary.working;
                if constexpr (std::is_same_v<State, AgentState::Idle>) ++summary.idle;
                if constexpr (std::is_same_v<State, AgentState::Unknown>) ++summary.unknown;
            },
            shownState(agent, pending).value);
    }
    return summary;
}

std::vector<FloorSummary> Snapshot::floorSummaries() const {
    std::vector<FloorSummary> summaries;
    // The paths come from the agents themselves, so each summary covers a project with at least
    // one agent.
    for (const std::string& path : projectPaths()) summaries.push_back(floorSummary(path));
    return summaries;
}

}  // namespace glim
