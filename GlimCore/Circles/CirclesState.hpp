#pragma once

#include <map>
#include <optional>
#include <set>

#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Circles/CirclesNote.hpp"
#include "GlimCore/Circles/CirclesThresholds.hpp"
#include "GlimCore/Circles/CirclesTurn.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Model/Identifiers.hpp"

namespace glim {

// Whether the store holds an agent for an event's session.
enum class AgentPresence { absent, present };

// How a session left the store: for good, or only out of the store's hands.
enum class SessionDeparture { ended, relinquished };

// The going-in-circles tracking of every live session. The agent store owns one and changes it
// only from its own operations; `capabilities` is always the session's harness's, absent when
// the store does not know them.
class CirclesState {
public:
    // Out-of-range thresholds give the defaults, all three together.
    explicit CirclesState(CirclesThresholds thresholds = {});

    // Feeds one event after the store applied it to the agent. Only live events of sessions
    // with an agent, not dismissed, whose harness reports tool outcomes are tracked; an event
    // older than the session's turn is ignored.
    void track(const AgentEvent& event, AgentPresence agent,
               const std::optional<AdapterCapabilities>& capabilities);

    // Stores the thresholds, validated; true when they changed, so the store publishes.
    bool setThresholds(CirclesThresholds thresholds);

    // Stops tracking the session and hides its note until it ends; true when this changed
    // anything, so the store publishes. Refused for sessions without an agent and harnesses
    // that do not report tool outcomes.
    bool dismiss(const SessionID& session, AgentPresence agent,
                 const std::optional<AdapterCapabilities>& capabilities);

    // Drops the session's turn; a session that ended for good may be tracked again.
    void endSession(const SessionID& session, SessionDeparture departure);

    // The note of the session's turn, to be published while its agent is shown working and is
    // not compacting its context.
    std::optional<CirclesNote> note(const SessionID& session,
                                    const std::optional<AdapterCapabilities>& capabilities) const;

    const CirclesThresholds& thresholds() const { return thresholds_; }
    const std::map<SessionID, CirclesTurn>& turns() const { return turns_; }
    const std::set<SessionID>& dismissed() const { return dismissed_; }

    bool operator==(const CirclesState&) const = default;

private:
    CirclesThresholds thresholds_;
    std::map<SessionID, CirclesTurn> turns_;
    std::set<SessionID> dismissed_;
};

}  // namespace glim
