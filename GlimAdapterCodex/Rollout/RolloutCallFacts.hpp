#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimAdapterCodex/Rollout/RolloutRecord.hpp"

// What a tool-call payload says about its call. Pure: a missing or unparsable input gives the
// empty result.
namespace glim::codex::RolloutCallFacts {

// Whether the tool runs a shell command line.
bool isShellTool(const std::string& name);
// The tools that only look at files or search, and change nothing.
const std::vector<std::string>& readOnlyTools();
// The "cmd" (or, without that key, "command") string of a shell tool's arguments.
std::optional<std::string> shellCommand(const RolloutPayload& payload);
// The call's raw input, else its main argument: a string, or an array of strings joined by spaces.
std::optional<std::string> callDetail(const RolloutPayload& payload);
// The "title" or "completion_summary" the call gives itself, trimmed.
std::optional<std::string> callSummary(const RolloutPayload& payload);
// Of the raw input, else of the arguments object written again with sorted keys.
std::optional<std::string> argumentsFingerprint(const RolloutPayload& payload);
// The paths of the "A", "M" and "D" lines of a patch result's standard output, in order.
std::vector<std::string> patchedPaths(const RolloutPayload& payload);
// The message of a "send_message_to_user_async" call, trimmed; none when blank.
std::optional<std::string> messageToUser(const RolloutPayload& payload);
// The session a shell call's output says its command keeps running in ("Process running with
// session ID 35359"), for "write_stdin" to type into; none once it exited.
std::optional<std::int64_t> runningShellSession(std::string_view output);
// The integer "session_id" of a "write_stdin" call's arguments.
std::optional<std::int64_t> stdinSession(const RolloutPayload& payload);

}  // namespace glim::codex::RolloutCallFacts
