/*
 * Turns one permission payload and its Context into either an InputRequest or an ApprovalRequest.
 * request tries the questions first and otherwise builds the approval from the helpers here and
 * from proposedFileChanges, whose result serves both as the proposed changes and as a source of
 * file paths. Both kinds take their identifier, session, time and location from the Context.
 */
#include "GlimAdapterZcode/Hooks/ZcodePermission.hpp"

#include <algorithm>
#include <optional>

#include "GlimAdapterZcode/Hooks/ZcodeFileChanges.hpp"
#include "GlimHookTransport/Messages/AskUserQuestions.hpp"

namespace glim::zcode::ZcodePermission {

namespace {

// The command is given only when the call runs in the session's directory, since the text alone
// does not say where it would run. An absent tool name compares unequal to "Bash" and ends here
// too.
std::optional<std::string> shellCommand(const hooks::HookPayload& payload) {
    if (payload.toolName != "Bash" || !payload.toolInput || !payload.runsInSessionDirectory())
        return std::nullopt;
    const auto command = payload.toolInput->find("command");
    if (command == payload.toolInput->end()) return std::nullopt;
    const auto* text = command->second.json.get_ptr<const std::string*>();
    if (!text) return std::nullopt;
    return *text;
}

// Falls back from the target to the description to the tool name, so an approval has a text to
// show even for a bare payload.
std::string operation(const hooks::HookPayload& payload) {
    if (std::optional<std::string> target = payload.toolTarget()) return *target;
    if (std::optional<std::string> description = payload.toolDescription()) return *description;
    return payload.toolName.value_or("unknown operation");
}

}  // namespace

std::vector<std::string> approvalFilePaths(const hooks::HookPayload& payload,
                                           const std::vector<ApprovalFileChange>& changes) {
    std::vector<std::string> paths;
    const auto add = [&paths](const std::string& path) {
        // A linear search rather than a set keeps first-seen order. A tool path "a" with changes
        // to "a" and "b" gives "a", "b".
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    };
    for (const std::string& path : payload.toolFilePath()) add(path);
    for (const ApprovalFileChange& change : changes) add(change.path);
    return paths;
}

std::variant<ApprovalRequest, InputRequest> request(const hooks::HookPayload& payload,
                                                    const Context& context) {
    if (payload.toolName == "AskUserQuestion") {
        // Questions that do not parse fall through to the approval below, so the request is still
        // put to the owner.
        if (std::optional<std::vector<InputRequest::Question>> questions =
                hooks::askUserQuestions(payload.toolInput)) {
            return InputRequest{.id = InputRequestID{context.identifier},
                                .session = context.session,
                                .questions = std::move(*questions),
                                .requestedAt = context.receivedAt,
                                .whereToGo = context.whereToGo,
                                .answerable = context.live,
                                .blocking = true};
        }
    }
    std::vector<ApprovalFileChange> changes = proposedFileChanges(payload);
    ApprovalRequest fields;
    fields.id = ApprovalID{context.identifier};
    fields.session = context.session;
    fields.operation = operation(payload);
    fields.toolName = payload.toolName;
    fields.shellCommand = shellCommand(payload);
    // Must come before the next line, which moves `changes` away.
    fields.filePaths = approvalFilePaths(payload, changes);
    fields.proposedChanges = std::move(changes);
    fields.requestedAt = context.receivedAt;
    fields.whereToGo = context.whereToGo;
    fields.answerable = context.live;
    return ApprovalRequest::make(std::move(fields));
}

}  // namespace glim::zcode::ZcodePermission
