#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Model/TurnOutcome.hpp"
#include "GlimHookTransport/Messages/JSONValue.hpp"

// What the adapter reads from one of Antigravity's hook payloads beyond the standard fields.
namespace glim::agy::AntigravityHookFacts {

// From "terminationReason" in the native payload; nothing for a reason this adapter does not know.
std::optional<TurnOutcome> turnOutcome(const std::optional<hooks::JSONObject>& native);

// True only for the reasons that end a turn normally.
bool completedNormally(const std::optional<hooks::JSONObject>& native);

// The native payload as JSON, cut to its first 2,048 bytes and repaired to valid UTF-8.
std::optional<std::string> nativeText(const std::optional<hooks::JSONObject>& native);

// The "terminationReason" text, when it is one.
std::optional<std::string> terminationReason(const std::optional<hooks::JSONObject>& native);

// What keeping an event back costs: 256 plus the bytes of its main texts.
std::size_t heldCost(const AgentEvent& event);

}  // namespace glim::agy::AntigravityHookFacts
