/*
 * Reads a hook payload into two records: toolCall describes the call for the session views, and
 * approvalFields describes a permission request. Both draw on the payload's target, description
 * and file path, but toolCall also sorts the tool into an activity, while approvalFields adds
 * previews of proposed changes. They differ on shell commands: toolCall keeps any Bash command,
 * approvalFields only one that runs in the session's directory.
 */
#include "GlimAdapterClaudeCode/Hooks/ToolClassification.hpp"

#include "GlimCore/Model/Fingerprint.hpp"
#include "GlimCore/Shell/ShellCommand.hpp"
#include "GlimHookTransport/FileChanges/HookFileChanges.hpp"

#include <algorithm>

namespace glim::claude::ToolClassification {
namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view candidate : names) {
        if (name == candidate) return true;
    }
    return false;
}

// The tool input's "command" when it is a string, empty or not.
std::optional<std::string> commandString(const hooks::HookPayload& payload) {
    if (!payload.toolInput) return std::nullopt;
    const auto found = payload.toolInput->find("command");
    if (found == payload.toolInput->end()) return std::nullopt;
    // `get_ptr` gives null for a value of another JSON type, so a "command" holding a number or
    // list reads as absent rather than throwing.
    const auto* text = found->second.json.get_ptr<const std::string*>();
    if (!text) return std::nullopt;
    return *text;
}

std::optional<std::string> failureFingerprint(const hooks::HookPayload& payload) {
    std::optional<std::string> text = payload.errorText();
    // The message stands in only when there is no error text at all; an error text that is present
    // but empty gives no fingerprint, even beside a filled message.
    if (!text) text = payload.message;
    if (!text || text->empty()) return std::nullopt;
    return fingerprint(*text);
}

}  // namespace

const std::vector<std::string>& readOnlyTools() {
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> names{"Read", "Grep", "Glob", "LS", "NotebookRead", "ToolSearch"};
    return names;
}

// Matching is exact and case-sensitive, so a name in no group, such as "read", ends up
// unclassified.
Activity toolActivity(std::string_view toolName, const std::optional<std::string>& target) {
    if (isOneOf(toolName, {"Write", "Edit", "MultiEdit", "NotebookEdit"})) return Activity::typing;
    if (std::ranges::find(readOnlyTools(), toolName) != readOnlyTools().end()) return Activity::reading;
    if (isOneOf(toolName, {"WebFetch", "WebSearch"})) return Activity::carrying;
    if (isOneOf(toolName, {"Task", "Agent"})) return Activity::conferring;
    // The task list is the plan of newer versions, as the to-do list was of older ones.
    if (isOneOf(toolName, {"TodoWrite", "TaskCreate", "TaskUpdate", "TaskGet", "TaskList", "ExitPlanMode",
                           "EnterPlanMode"}))
        return Activity::thinking;
    if (isOneOf(toolName, {"Bash", "BashOutput"})) {
        // Without a target there is no command line to judge, so the shell call stays
        // unclassified.
        return target ? ShellCommand::activity(*target) : Activity::unclassified;
    }
    return Activity::unclassified;
}

ToolCall toolCall(const hooks::HookPayload& payload) {
    ToolCall call;
    // The name must be filled in first, since the activity and the Bash test below are decided
    // from it.
    call.rawName = payload.toolName.value_or(std::string(unknownToolName));
    const std::optional<std::string> target = payload.toolTarget();
    call.activity = toolActivity(call.rawName, target);
    call.operation = target;
    call.filePaths = payload.toolFilePath();
    call.callID = payload.toolCallID();
    call.summary = payload.toolDescription();
    if (call.rawName == "Bash") call.shellCommand = commandString(payload);
    call.argumentsFingerprint = payload.toolInputFingerprint();
    call.failureFingerprint = failureFingerprint(payload);
    return call;
}

std::vector<ApprovalFileChange> proposedChanges(const hooks::HookPayload& payload) {
    // Guards the dereferences below; a payload without a tool name has no preview.
    if (!payload.toolName) return {};
    if (*payload.toolName == "Edit" || *payload.toolName == "MultiEdit") {
        return hooks::HookFileChanges::editPreview(payload);
    }
    if (*payload.toolName == "Write") return hooks::HookFileChanges::writePreview(payload);
    return {};
}

ApprovalFields approvalFields(const hooks::HookPayload& payload) {
    ApprovalFields fields;
    const std::optional<std::string> target = payload.toolTarget();
    const std::optional<std::string> description = payload.toolDescription();
    // The operation is always filled: from the target, else the description, else the tool name,
    // else "unknown operation". The description becomes the summary only beside a target, so the
    // same text is not shown twice. With target "make test" and description "Run tests", those are
    // operation and summary; with the description alone, "Run tests" is the operation and the
    // summary stays absent.
    if (target) {
        fields.operation = *target;
        fields.summary = description;
    } else if (description) {
        fields.operation = *description;
    } else {
        fields.operation = payload.toolName.value_or("unknown operation");
    }
    fields.toolName = payload.toolName;
    // An absent tool name compares unequal to "Bash", so no separate check is needed.
    if (payload.toolName == "Bash" && payload.runsInSessionDirectory())
        fields.shellCommand = commandString(payload);
    fields.filePaths = payload.toolFilePath();
    fields.proposedChanges = proposedChanges(payload);
    return fields;
}

}  // namespace glim::claude::ToolClassification
