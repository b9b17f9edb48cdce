/*
 * Keeps one turn of tool calls per session and derives the going-in-circles note from it on
 * request. track() opens a turn at TurnStarted, feeds tool calls into it and drops it when the
 * turn ends, so note() finds something to judge only in between. Dismissals sit in a separate set
 * that outlives turns and blocks tracking until endSession() reports the session as ended.
 * Thresholds are applied when a note is read, so a change also affects turns already under way.
 */
#include "GlimCore/Circles/CirclesState.hpp"

#include <type_traits>
#include <variant>

namespace glim {
namespace {

bool reportsToolOutcomes(const std::optional<AdapterCapabilities>& capabilities) {
    return capabilities && capabilities->reportsToolOutcomes == true;
}

}  // namespace

CirclesState::CirclesState(CirclesThresholds thresholds) : thresholds_(thresholds.validated()) {}

void CirclesState::track(const AgentEvent& event, AgentPresence agent,
                         const std::optional<AdapterCapabilities>& capabilities) {
    if (event.delivery != Delivery::live || agent != AgentPresence::present ||
        dismissed_.contains(event.session) || !reportsToolOutcomes(capabilities)) {
        return;
    }
    const auto turn = turns_.find(event.session);
    // An event stamped exactly at startedAt still counts. Dropping older ones keeps a late event
    // of the previous turn from altering or ending this one.
    if (turn != turns_.end() && event.timestamp < turn->second.startedAt) return;
    std::visit(
        [&]<class Kind>(const Kind&) {
            if constexpr (std::is_same_v<Kind, AgentEventKind::TurnStarted>) {
                // A second start with the same timestamp is a duplicate; replacing the turn would
                // throw away the calls recorded so far.
                if (turn != turns_.end() && turn->second.startedAt == event.timestamp) return;
                turns_.insert_or_assign(event.session, CirclesTurn{.startedAt = event.timestamp});
            } else if constexpr (std::is_same_v<Kind, AgentEventKind::TurnEnded> ||
                                 std::is_same_v<Kind, AgentEventKind::CompletionHandoff> ||
                                 std::is_same_v<Kind, AgentEventKind::Errored>) {
                if (turn != turns_.end()) turns_.erase(turn);
            } else if constexpr (std::is_same_v<Kind, AgentEventKind::ToolCallStarted> ||
                                 std::is_same_v<Kind, AgentEventKind::ToolCallFinished>) {
                // Without a turn the call is dropped, so calls seen before the first TurnStarted
                // are not counted later.
                if (turn != turns_.end()) turn->second.record(event);
            }
        },
        event.kind.value);
}

bool CirclesState::setThresholds(CirclesThresholds thresholds) {
    const CirclesThresholds validated = thresholds.validated();
    // Compared after validation: if the defaults are in force, an out-of-range set changes nothing
    // and returns false.
    if (validated == thresholds_) return false;
    thresholds_ = validated;
    return true;
}

bool CirclesState::dismiss(const SessionID& session, AgentPresence agent,
                           const std::optional<AdapterCapabilities>& capabilities) {
    if (agent != AgentPresence::present || !reportsToolOutcomes(capabilities)) return false;
    // A session already in the set gives false, so a repeated dismissal does not cause another
    // publish.
    if (!dismissed_.insert(session).second) return false;
    turns_.erase(session);
    return true;
}

void CirclesState::endSession(const SessionID& session, SessionDeparture departure) {
    turns_.erase(session);
    // A relinquished session keeps its dismissal, so its note stays hidden if the session comes
    // back.
    if (departure == SessionDeparture::ended) dismissed_.erase(session);
}

std::optional<CirclesNote> CirclesState::note(const SessionID& session,
                                              const std::optional<AdapterCapabilities>& capabilities) const {
    const auto turn = turns_.find(session);
    if (turn == turns_.end()) return std::nullopt;
    const bool checkFiles = capabilities && capabilities->reportsFilePaths;
    return turn->second.note(thresholds_, checkFiles ? FilePathCheck::check : FilePathCheck::skip);
}

}  // namespace glim
