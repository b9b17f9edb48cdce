#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Model/Activity.hpp"
#include "GlimCore/Model/ApprovalFileChange.hpp"
#include "GlimCore/Model/ToolCall.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"

// What a Claude Code tool call is, read from its hook payload: the tool call the session views
// show and the fields of a permission request. Pure functions, safe on any thread; absent or
// mistyped tool-input values leave fields absent instead of failing.
namespace glim::claude::ToolClassification {

// The raw name of a call whose payload names no tool.
inline constexpr std::string_view unknownToolName = "unknown";

// The tools that only look: they read files or search, and change nothing.
const std::vector<std::string>& readOnlyTools();

// The activity of a tool, by its exact name; a shell tool takes the activity of its command line.
Activity toolActivity(std::string_view toolName, const std::optional<std::string>& target);

ToolCall toolCall(const hooks::HookPayload& payload);

// The previews of an edit or a whole-file write; an empty list for every other tool.
std::vector<ApprovalFileChange> proposedChanges(const hooks::HookPayload& payload);

// What a permission request of Claude Code carries about its operation.
struct ApprovalFields {
    std::string operation{};
    std::optional<std::string> toolName{};
    // Only for a command that runs in the session's own directory, so a command that names a
    // directory of its own is never offered as a line to run.
    std::optional<std::string> shellCommand{};
    std::optional<std::string> summary{};
    std::vector<std::string> filePaths{};
    std::vector<ApprovalFileChange> proposedChanges{};

    bool operator==(const ApprovalFields&) const = default;
};

ApprovalFields approvalFields(const hooks::HookPayload& payload);

}  // namespace glim::claude::ToolClassification
