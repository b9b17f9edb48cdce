#pragma once

#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Model/Activity.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Model/ToolCall.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimSystem/Time/Date.hpp"

// How a ZCode tool call appears in the office: its activity by tool name, the call record of its
// hooks and the output entry of its result. Pure functions.
namespace glim::zcode::ZcodeToolCall {

// The tools that only look at files or the session, and change nothing.
const std::vector<std::string>& readOnlyTools();
// By exact tool name; a shell call by what its command line does.
Activity activity(const std::string& name, const std::optional<std::string>& target);
ToolCall toolCall(const hooks::HookPayload& payload);
// The result text of a finished call as a tool-output entry; nothing when the call gave none.
std::optional<OutputEntry> outputEntry(const hooks::HookPayload& payload, Date timestamp);

}  // namespace glim::zcode::ZcodeToolCall
