#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimCore/Model/AgentEvent.hpp"

// One transcript line of an Antigravity conversation to the events it means. Results do not name
// their calls, so they are paired with the oldest open call; when the pairing can no longer be
// trusted the open calls are discarded with a notice and later results are reported as unknown
// until the owner's next turn.
namespace glim::agy::AntigravityTranscript {

inline constexpr std::size_t openCallLimit = 64;
inline constexpr std::size_t callsReadPerStep = 64;

// The pairing state of one conversation; the owner's lock guards it.
struct SessionState {
    std::vector<ToolCall> openCalls{};
    bool pairingLost = false;
    std::optional<SessionTelemetry> telemetry{};

    bool operator==(const SessionState&) const = default;
};

// The events of one complete line, in delivery order; never throws. `fallback` stamps a record
// without a readable time.
std::vector<AgentEvent> parse(std::string_view line, const SessionID& session, SessionState& state,
                              Date fallback, Date now);

// New figures of a planner record, or nothing when there are none or they equal the previous ones.
std::optional<SessionTelemetry> telemetry(const nlohmann::json& record, Date time,
                                          const std::optional<SessionTelemetry>& previous);

ToolCall toolCall(std::string_view name, const nlohmann::json& arguments, std::optional<std::string> callID);

Activity activity(std::string_view name, const std::optional<std::string>& commandLine);

// At most one notice, when calls were open; empties them and leaves pairingLost alone.
std::vector<AgentEvent> discardOpenCalls(const SessionID& session, SessionState& state, Date time, Date now,
                                         std::string_view context);

}  // namespace glim::agy::AntigravityTranscript
