/*
 * Builds the place to send the owner to for a question, from the session's ID, directory, hint and
 * parent. Editor ownership is decided first; it picks the surface text and whether a thread link
 * is tried at all.
 */
#include "GlimAdapterCodex/Rollout/QuestionLocation.hpp"

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::codex {

namespace {

constexpr std::string_view editorThreadPrefix = "vscode://openai.chatgpt/local/";

std::string surfaceOf(const std::string& native) {
    return "Codex session " + native.substr(0, std::min<std::size_t>(8, native.size()));
}

}  // namespace

// A child session is never editor-owned, even with the hint "vscode".
bool isEditorOwned(const std::optional<std::string>& hint, const std::optional<std::string>& parentThreadID) {
    return !parentThreadID && hint && (*hint == "vscode" || *hint == "codex_vscode");
}

SessionLocation makeQuestionLocation(const std::string& native, const std::string& workingDirectory,
                                     const std::optional<std::string>& hint,
                                     const std::optional<std::string>& parentThreadID) {
    SessionLocation location{.workingDirectory = fileLocation(workingDirectory)};
    if (!isEditorOwned(hint, parentThreadID)) {
        location.surface = surfaceOf(native);
        return location;
    }
    location.surface = "Codex in VS Code";
    // The link is set only when the ID parses as a UUID; otherwise the location keeps its surface
    // and directory without one.
    if (UUID::parse(native))
        location.editorThreadURL = sys::parseUrl(std::string(editorThreadPrefix) + native);
    return location;
}

}  // namespace glim::codex
