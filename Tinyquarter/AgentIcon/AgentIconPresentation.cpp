/*
 * Reduces a snapshot to one variant, state and model by trying its candidates in order and
 * stopping at the first match. The pending requests are fetched once, and the same list feeds both
 * the request check and shownState. With no request and no agents, the member defaults remain.
 */
#include "Tinyquarter/AgentIcon/AgentIconPresentation.hpp"

#include "GlimScene/Placement/CharacterLook.hpp"

#include <algorithm>
#include <variant>

namespace glim::app {
namespace {

std::optional<ModelIdentity> modelOf(const Agent& agent) {
    if (!agent.telemetry) return std::nullopt;
    return agent.telemetry->modelIdentity();
}

// Takes the first match in the snapshot's own order. The raw pointer does not keep the agent
// alive, so it must not outlast the snapshot.
template <typename Shown>
const Agent* firstShown(const Snapshot& snapshot, const std::vector<PendingRequest>& pending) {
    for (const auto& agent : snapshot.agents) {
        if (std::holds_alternative<Shown>(snapshot.shownState(*agent, pending).value)) return &*agent;
    }
    return nullptr;
}

}  // namespace

const AgentIconPresentation& AgentIconPresentation::neutral() {
    static const AgentIconPresentation presentation;
    return presentation;
}

AgentIconPresentation::AgentIconPresentation(const Snapshot& snapshot) {
    const auto choose = [this](const Agent& agent, GlyphState shown) {
        variant = scene::officeVariant(agent);
        state = shown;
        model = modelOf(agent);
    };
    const std::vector<PendingRequest> pending = snapshot.pendingRequests();
    if (!pending.empty()) {
        const SessionID& session = pending.front().session();
        const auto found = std::find_if(snapshot.agents.begin(), snapshot.agents.end(),
                                        [&session](const auto& agent) { return agent->id == session; });
        if (found != snapshot.agents.end()) {
            choose(**found, GlyphState::blocked);
        } else {
            // The request's session matches no agent here, so the variant stays neutral while the
            // blocked state still shows.
            state = GlyphState::blocked;
        }
        return;
    }
    if (const Agent* failed = firstShown<AgentState::Errored>(snapshot, pending)) {
        choose(*failed, GlyphState::errored);
    } else if (const Agent* busy = firstShown<AgentState::Working>(snapshot, pending)) {
        choose(*busy, GlyphState::working);
    } else if (!snapshot.agents.empty()) {
        choose(*snapshot.agents.front(), GlyphState::quiet);
    }
}

}  // namespace glim::app
