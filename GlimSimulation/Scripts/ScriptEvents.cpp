/*
 * Builds final assistant entries and appends a script's events, stamping them with one shared
 * observation time even when an event's own `timestamp` lies earlier, as scripted history does.
 */
#include "GlimSimulation/Scripts/ScriptEvents.hpp"

#include <utility>

namespace glim::sim {

OutputEntry assistantEntry(std::string text, Date timestamp) {
    return OutputEntry::make({.kind = OutputEntry::Kind::assistant,
                              .text = std::move(text),
                              .timestamp = timestamp,
                              .isFinal = true,
                              .maximumLength = OutputEntry::maximumLength});
}

void ScriptEvents::add(const SessionID& session, AgentEventKind kind, Date timestamp) {
    events_.push_back(AgentEvent{
        .session = session, .kind = std::move(kind), .timestamp = timestamp, .observedAt = observedAt_});
}

}  // namespace glim::sim
