/*
 * Gives an event kind its name by visiting the variant with one overload per alternative. Many
 * overloads return a fixed phrase, while output, tool call and unknown events take the name from
 * their payload.
 */
#include "GlimCore/Model/AgentEventKind.hpp"

namespace glim {
namespace {

// std::visit needs an overload for every alternative and one common return type. A new alternative
// without an overload here does not compile, and each overload must return std::string.
struct NormalisedKind {
    std::string operator()(const AgentEventKind::SessionStarted&) const { return "session started"; }
    std::string operator()(const AgentEventKind::SessionEnded&) const { return "session ended"; }
    std::string operator()(const AgentEventKind::SessionTitled&) const { return "titled"; }
    std::string operator()(const AgentEventKind::Output& output) const {
        // Named after the entry's own kind, so different kinds of output can be told apart.
        return std::string(toString(output.entry.kind));
    }
    std::string operator()(const AgentEventKind::Telemetry&) const { return "telemetry"; }
    std::string operator()(const AgentEventKind::MovedDirectory&) const { return "moved directory"; }
    std::string operator()(const AgentEventKind::TurnStarted&) const { return "turn started"; }
    std::string operator()(const AgentEventKind::TurnEnded&) const { return "turn ended"; }
    std::string operator()(const AgentEventKind::CompletionHandoff&) const { return "handoff"; }
    std::string operator()(const AgentEventKind::ContextCompactionStarted&) const {
        return "context compaction started";
    }
    std::string operator()(const AgentEventKind::ContextCompactionFinished&) const {
        return "context compaction finished";
    }
    std::string operator()(const AgentEventKind::ToolCallStarted& started) const {
        return started.call.rawName;
    }
    std::string operator()(const AgentEventKind::ToolCallFinished& finished) const {
        // The same name as for the start of the call, so the text alone does not tell a start from
        // a finish.
        return finished.call.rawName;
    }
    std::string operator()(const AgentEventKind::Blocked&) const { return "blocked"; }
    std::string operator()(const AgentEventKind::Unblocked&) const { return "unblocked"; }
    std::string operator()(const AgentEventKind::InputRequested&) const { return "input requested"; }
    std::string operator()(const AgentEventKind::InputResolved&) const { return "input resolved"; }
    std::string operator()(const AgentEventKind::Errored&) const { return "errored"; }
    std::string operator()(const AgentEventKind::Unknown& unknown) const {
        // The fallback applies only when the name is absent; one that is present but empty is
        // returned as it is.
        return unknown.event.nativeKind.value_or("unknown");
    }
};

}  // namespace

std::string AgentEventKind::normalisedKind() const {
    return std::visit(NormalisedKind{}, value);
}

}  // namespace glim
