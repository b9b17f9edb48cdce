/*
 * Turns one held tool call into the approval request that is put to the user. make picks the text
 * to show by the kind of call: the command line for run_command, the target for an edit tool,
 * otherwise the input as sorted JSON. A cut text or an unread edit target also sets oneTapWithheld
 * with the reason. approvalID builds the id that make stores, and workspacePaths reads the native
 * payload independently of both.
 */
#include "GlimAdapterAntigravity/Hooks/HeldCallRequest.hpp"

#include <fmt/format.h>

#include "GlimAdapterAntigravity/Hooks/AntigravityHoldPolicy.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Paths/RepositoryRoot.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Text/CaseMapping.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::agy::HeldCallRequest {

namespace {

// Counted in bytes of the session identifier, for the short label in whereToGo.
constexpr std::size_t surfaceCharacters = 8;

// A directory key in the tool input means the command may run elsewhere than the session.
bool namesADirectory(const hooks::JSONObject& input) {
    // Matches parts of keys in any case, so "Cwd" and "WorkingDirectory" both count. A key that
    // merely contains "dir" counts too, which only leaves shellCommand unset.
    for (const auto& [key, value] : input) {
        const std::string lower = sys::lowercased(key);
        if (lower.find("cwd") != std::string::npos || lower.find("dir") != std::string::npos) return true;
    }
    return false;
}

std::optional<std::string> textMember(const hooks::JSONObject& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->second.json.is_string()) return std::nullopt;
    return found->second.json.get<std::string>();
}

// Unwraps each value's json member, since the JSON writer and editTarget take plain nlohmann
// values.
nlohmann::json plain(const hooks::JSONObject& object) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : object) out[key] = value.json;
    return out;
}

}  // namespace

ApprovalID approvalID(const hooks::HookRequest& request) {
    return ApprovalID{request.payload.sessionID + ":" + request.correlationID};
}

ApprovalRequest make(const hooks::HookRequest& request, const std::optional<SessionHost>& host) {
    const hooks::HookPayload& payload = request.payload;
    const std::string toolName = payload.toolName.value_or("unknown");
    const hooks::JSONObject input = payload.toolInput.value_or(hooks::JSONObject{});

    ApprovalRequest made;
    made.id = approvalID(request);
    made.session = SessionID{HarnessID{"antigravity"}, payload.sessionID};
    made.toolName = toolName;
    made.requestedAt = request.receivedAt;
    made.answerable = true;

    const std::optional<std::string> command =
        toolName == "run_command" ? textMember(input, "CommandLine") : std::nullopt;
    // An empty command line gives nothing to show, so such a call goes on to the branches below.
    if (command && !command->empty()) {
        made.operation = *command;
    } else if (AntigravityHoldPolicy::isEditTool(toolName)) {
        const std::optional<nlohmann::json> plainInput = plain(input);
        // filePaths and filePathsVerified are set only here, from the target the policy itself
        // worked out. The "Path" text in the other branch is merely shown.
        if (const std::optional<std::string> target = AntigravityHoldPolicy::editTarget(plainInput)) {
            made.operation = toolName + " " + *target;
            made.filePaths = {*target};
            made.filePathsVerified = true;
        } else {
            const std::optional<std::string> path = textMember(input, "Path");
            made.operation = path && !path->empty()
                                 ? toolName + " " + AntigravityHoldPolicy::visibleText(*path)
                                 : toolName;
            made.oneTapWithheld = "cannot read the edit's target";
        }
    } else if (!input.empty()) {
        std::optional<std::string> encoded;
        try {
            encoded = json::writeJson(plain(input), json::JsonStyle{.keyOrder = json::KeyOrder::sorted,
                                                                    .slashes = json::Slashes::plain});
        } catch (const std::exception&) {
        }
        if (!encoded) {
            made.operation = toolName;
        } else if (const std::size_t length = sys::graphemeCount(*encoded); length <= shownInputCharacters) {
            // The limit counts grapheme clusters, not bytes, so the cut below never splits a
            // visible character.
            made.operation = toolName + " " + *encoded;
        } else {
            // Input of 1,240 characters shows its first 1,000 and then "[240 characters not
            // shown]". The whole text still goes into classifiedOperation, so the part not shown
            // is not lost.
            made.operation = fmt::format("{} {} \xE2\x80\xA6 [{} characters not shown]", toolName,
                                         sys::prefixGraphemes(*encoded, shownInputCharacters),
                                         length - shownInputCharacters);
            made.oneTapWithheld = "too long to show whole";
            made.classifiedOperation = toolName + " " + *encoded;
        }
    } else {
        made.operation = toolName;
    }
    // Set only when nothing suggests another working directory, because the command's relative
    // paths would mean something else there.
    if (command && !namesADirectory(input) && payload.runsInSessionDirectory()) made.shellCommand = command;

    const sys::Url directory = fileLocation(payload.cwd.value_or("/"));
    made.whereToGo = SessionLocation{
        .workingDirectory = directory,
        .host = host,
        .repositoryRoot = repositoryRoot(directory),
        .surface = "Antigravity conversation " + payload.sessionID.substr(0, surfaceCharacters),
    };
    return made;
}

std::vector<std::string> workspacePaths(const std::optional<hooks::JSONObject>& native) {
    std::vector<std::string> paths;
    if (!native) return paths;
    const auto found = native->find("workspacePaths");
    if (found == native->end() || !found->second.json.is_array()) return paths;
    for (const nlohmann::json& element : found->second.json) {
        // get_ref throws on any other type, so elements that are no text must be skipped first.
        if (!element.is_string()) continue;
        const auto& text = element.get_ref<const std::string&>();
        if (text.starts_with("/")) {
            paths.push_back(text);
        } else if (const std::optional<std::string> path = sys::pathFromFileURL(text);
                   path && path->starts_with("/")) {
            paths.push_back(*path);
        }
    }
    return paths;
}

}  // namespace glim::agy::HeldCallRequest
