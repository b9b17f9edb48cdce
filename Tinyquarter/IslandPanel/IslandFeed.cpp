/*
 * Picks the one activity the island shows from a snapshot, in a fixed order: pending requests,
 * then errored agents, then a turn that has just started or ended. update() compares live turn
 * boundaries with those of the previous snapshot to find a new turn and holds it for turnSeconds;
 * refreshTurn() and dismissTurn() can end it between snapshots. A request or an error clears the
 * held turn, so while turn is set after an update, activity is that turn's.
 */
#include "Tinyquarter/IslandPanel/IslandFeed.hpp"

#include <algorithm>

namespace glim::app {
namespace {

using Mode = IslandPreferences::Mode;

IslandEvent eventOf(const PendingRequest& request) {
    return request.isInput() ? IslandEvent::input : IslandEvent::approval;
}

// A completed turn needs the agent idle, a started one working.
bool stateMatches(const Agent& agent, IslandEvent event) {
    if (event == IslandEvent::completed) return std::holds_alternative<AgentState::Idle>(agent.state.value);
    return std::holds_alternative<AgentState::Working>(agent.state.value);
}

// The kind a boundary stands for when the agent's state agrees with it.
std::optional<IslandEvent> turnEvent(const Agent& agent, const Agent::TurnBoundary& boundary) {
    const IslandEvent event = std::holds_alternative<Agent::TurnBoundary::Completed>(boundary.value)
                                  ? IslandEvent::completed
                                  : IslandEvent::started;
    if (!stateMatches(agent, event)) return std::nullopt;
    return event;
}

Date boundaryDate(const Agent::TurnBoundary& boundary) {
    return std::visit([](const auto& value) { return value.at; }, boundary.value);
}

// An absent session gives no value, which compares unequal to any boundary, so an agent's first
// boundary counts as new.
template <class Map>
std::optional<Agent::TurnBoundary> lookUp(const Map& map, const SessionID& session) {
    const auto found = map.find(session);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

}  // namespace

void IslandFeed::update(const Snapshot& snapshot, const IslandPreferences& preferences, bool officeInView,
                        double now) {
    std::map<SessionID, const Agent*> agents;
    for (const auto& agent : snapshot.agents) agents.emplace(agent->id, &*agent);
    // The new map is filled before any return below, so a turn that passes while the island is off
    // or taken by a request isn't announced later.
    const auto oldBoundaries = std::move(boundaries);
    boundaries.emplace();
    for (const auto& agent : snapshot.agents) {
        if (agent->liveTurnBoundary) boundaries->emplace(agent->id, *agent->liveTurnBoundary);
    }

    const std::vector<PendingRequest> pending = snapshot.pendingRequests();
    std::set<SessionID> requestSessions;
    for (const PendingRequest& request : pending) requestSessions.insert(request.session());

    std::vector<const Agent*> errored;
    for (const auto& agent : snapshot.agents) {
        // A session with a pending request is left out here, even if that kind of request is
        // switched off.
        if (!requestSessions.contains(agent->id) &&
            std::holds_alternative<AgentState::Errored>(agent->state.value)) {
            errored.push_back(&*agent);
        }
    }

    std::set<IslandActivity::ID> current;
    for (const PendingRequest& request : pending) current.insert({IslandActivity::ID::Request{request.id()}});
    for (const Agent* agent : errored) current.insert({IslandActivity::ID::Error{agent->id}});
    // A request or error that goes and comes back makes its entrance again. Turn ids are never in
    // current, so each update forgets them.
    std::erase_if(shown, [&](const IslandActivity::ID& id) { return !current.contains(id); });

    activity.reset();
    if (preferences.mode == Mode::off || snapshot.ownerStatus != OwnerStatus::available) {
        turn.reset();
        return;
    }

    const auto characterOf = [&](const SessionID& session) {
        const auto found = agents.find(session);
        return AgentCharacter::of(found == agents.end() ? nullptr : found->second);
    };

    std::vector<const PendingRequest*> enabled;
    for (const PendingRequest& request : pending) {
        if (preferences.events.contains(eventOf(request))) enabled.push_back(&request);
    }
    if (!enabled.empty()) {
        // pendingRequests() decides the order: its first enabled request gives the id, session and
        // event for the whole group.
        const PendingRequest& oldest = *enabled.front();
        IslandActivity made{.id = {IslandActivity::ID::Request{oldest.id()}},
                            .session = oldest.session(),
                            .event = eventOf(oldest),
                            .count = static_cast<int>(enabled.size()),
                            .characters = {},
                            .requestedAt = oldest.requestedAt(),
                            .requestIDs = {},
                            .agentCount = 0};
        std::set<SessionID> sessions;
        for (const PendingRequest* request : enabled) {
            made.requestIDs.insert(request->id());
            // One character per session up to characterLimit, but each request counts: sessions A,
            // A, B give count 3 and agentCount 2.
            if (!sessions.insert(request->session()).second) continue;
            if (made.characters.size() < IslandActivity::characterLimit) {
                made.characters.push_back(characterOf(request->session()));
            }
        }
        made.agentCount = static_cast<int>(sessions.size());
        activity = std::move(made);
        turn.reset();
        return;
    }

    if (preferences.events.contains(IslandEvent::error) && !errored.empty()) {
        IslandActivity made{.id = {IslandActivity::ID::Error{errored.front()->id}},
                            .session = errored.front()->id,
                            .event = IslandEvent::error,
                            .count = static_cast<int>(errored.size())};
        for (const Agent* agent : errored) {
            if (made.characters.size() == IslandActivity::characterLimit) break;
            made.characters.push_back(AgentCharacter::of(agent));
        }
        activity = std::move(made);
        turn.reset();
        return;
    }

    const bool turnsShow =
        preferences.mode == Mode::always || (preferences.mode == Mode::automatic && !officeInView);
    // The first snapshot has nothing to compare with, so boundaries already there announce
    // nothing.
    if (!oldBoundaries || !turnsShow) {
        turn.reset();
        return;
    }

    if (turn) {
        const SessionID& session = turn->activity.session;
        const auto agent = agents.find(session);
        // The hold ends early when the agent is gone, its state no longer agrees, the kind is
        // switched off, a request from it is pending or its boundary has moved on.
        const bool keeps = agent != agents.end() && stateMatches(*agent->second, turn->activity.event) &&
                           preferences.events.contains(turn->activity.event) &&
                           !requestSessions.contains(session) &&
                           agent->second->liveTurnBoundary == lookUp(*oldBoundaries, session);
        if (!keeps) turn.reset();
    }

    for (const auto& agent : snapshot.agents) {
        if (requestSessions.contains(agent->id) || !agent->liveTurnBoundary) continue;
        const Agent::TurnBoundary& boundary = *agent->liveTurnBoundary;
        if (lookUp(*oldBoundaries, agent->id) == boundary) continue;
        const auto event = turnEvent(*agent, boundary);
        // A boundary skipped here is already recorded, so it isn't offered again when the state
        // catches up.
        if (!event || !preferences.events.contains(*event)) continue;
        turn = HeldTurn{
            IslandActivity{.id = {IslandActivity::ID::Turn{agent->id, boundaryDate(boundary), *event}},
                           .session = agent->id,
                           .event = *event,
                           .count = 1,
                           .characters = {AgentCharacter::of(&*agent)}},
            now + turnSeconds};
        // The first changed agent wins and replaces a turn already held. If two finish in one
        // snapshot, the second isn't shown later, as its boundary then matches the recorded one.
        break;
    }
    refreshTurn(now);
}

void IslandFeed::refreshTurn(double now) {
    if (!turn) return;
    // The end is exclusive: a turn held at 100 s still shows at 103.9 and is cleared at 104.
    if (now < turn->until) {
        activity = turn->activity;
    } else {
        turn.reset();
        activity.reset();
    }
}

void IslandFeed::dismissTurn() {
    // A request or an error stays, to show when the island is eligible again.
    if (activity && (activity->event == IslandEvent::completed || activity->event == IslandEvent::started)) {
        activity.reset();
    }
    turn.reset();
}

}  // namespace glim::app
