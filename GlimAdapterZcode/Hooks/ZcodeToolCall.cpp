/*
 * Maps a tool hook's payload to the models that show it. toolCall builds the record and asks
 * activity to classify it by name and target, while outputEntry handles the result text
 * separately. The name tables are built once, on first use, and are not changed afterwards.
 */
#include "GlimAdapterZcode/Hooks/ZcodeToolCall.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "GlimCore/Model/Fingerprint.hpp"
#include "GlimCore/Shell/ShellCommand.hpp"

namespace glim::zcode::ZcodeToolCall {

namespace {

// Looks the name up as a view, without copying it. The tables hold views of string literals, which
// live as long as the program.
bool among(const std::set<std::string_view>& names, const std::string& name) {
    return names.contains(name);
}

}  // namespace

const std::vector<std::string>& readOnlyTools() {
    static const std::vector<std::string> names{"Read", "Glob", "Grep", "ReadSessionContext"};
    return names;
}

// Names match exactly and with case, so "bash" is unclassified. The tables are tried in order and
// the first match decides; a name added to two of them would take the earlier activity. "Bash"
// without a target is unclassified, as there is no command line to judge.
Activity activity(const std::string& name, const std::optional<std::string>& target) {
    static const std::set<std::string_view> typing = {"Write", "Edit", "ApplyPatch", "NotebookEdit"};
    static const std::set<std::string_view> web = {"WebFetch", "WebSearch", "web_search"};
    static const std::set<std::string_view> conferring = {
        "Agent", "Task", "SendMessage", "RespondToCoordinator", "TaskOutput", "TaskStop", "AskUserQuestion"};
    static const std::set<std::string_view> thinking = {"TodoRead",     "TodoWrite",     "GoalRead",
                                                        "ExitPlanMode", "EnterPlanMode", "Skill"};
    static const std::set<std::string_view> instrumenting = {"js",
                                                             "js_reset",
                                                             "js_add_node_module_dir",
                                                             "mcp__node_repl__js",
                                                             "mcp__node_repl__js_reset",
                                                             "mcp__node_repl__js_add_node_module_dir"};
    if (among(typing, name)) return Activity::typing;
    // readOnlyTools returns a reference to one static vector, so iterators from its separate calls
    // may be compared.
    if (among(web, name) || std::ranges::find(readOnlyTools(), name) != readOnlyTools().end())
        return Activity::reading;
    if (among(conferring, name)) return Activity::conferring;
    if (among(thinking, name)) return Activity::thinking;
    if (among(instrumenting, name)) return Activity::instrumenting;
    if (name == "Bash" && target) return ShellCommand::activity(*target);
    return Activity::unclassified;
}

ToolCall toolCall(const hooks::HookPayload& payload) {
    ToolCall call;
    call.rawName = payload.toolName.value_or("unknown");
    call.operation = payload.toolTarget();
    call.activity = activity(call.rawName, call.operation);
    call.filePaths = payload.toolFilePath();
    // The tool use id wins when both are present; with neither, the call has no id.
    call.callID = payload.toolUseID ? payload.toolUseID : payload.callID;
    // Filled from the raw "command" argument, and left unset when that is missing or not a string.
    // The operation above comes from toolTarget instead.
    if (call.rawName == "Bash" && payload.toolInput) {
        const auto command = payload.toolInput->find("command");
        if (command != payload.toolInput->end()) {
            if (const auto* text = command->second.json.get_ptr<const std::string*>())
                call.shellCommand = *text;
        }
    }
    call.argumentsFingerprint = payload.toolInputFingerprint();
    // An empty error text sets no fingerprint, so the record looks the same as that of a call
    // without an error.
    if (const std::optional<std::string> failure = payload.errorText(); failure && !failure->empty())
        call.failureFingerprint = fingerprint(*failure);
    return call;
}

// Absence is checked before the entry is made and emptiness after it, so the second test applies
// to the text the entry really keeps.
std::optional<OutputEntry> outputEntry(const hooks::HookPayload& payload, Date timestamp) {
    const std::optional<std::string> result = payload.toolResultText();
    if (!result) return std::nullopt;
    OutputEntry entry = OutputEntry::make({.kind = OutputEntry::Kind::toolOutput,
                                           .text = *result,
                                           .timestamp = timestamp,
                                           .streamID = payload.toolUseID,
                                           .isFinal = true});
    if (entry.text.empty()) return std::nullopt;
    return entry;
}

}  // namespace glim::zcode::ZcodeToolCall
