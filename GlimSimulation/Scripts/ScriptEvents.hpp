#pragma once

#include <string>
#include <vector>

#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::sim {

// A final assistant entry of at most 2,000 characters, as every simulated harness writes them.
OutputEntry assistantEntry(std::string text, Date timestamp);

// The events of one script, in the order they are to be yielded. Each is live and seen at
// `observedAt`; its own time is `observedAt` unless given.
class ScriptEvents {
public:
    explicit ScriptEvents(Date observedAt) : observedAt_(observedAt) {}

    void add(const SessionID& session, AgentEventKind kind) { add(session, std::move(kind), observedAt_); }
    void add(const SessionID& session, AgentEventKind kind, Date timestamp);
    void add(AgentEvent event) { events_.push_back(std::move(event)); }

    Date observedAt() const { return observedAt_; }
    const std::vector<AgentEvent>& events() const { return events_; }

private:
    Date observedAt_;
    std::vector<AgentEvent> events_;
};

}  // namespace glim::sim
