#pragma once

#include <optional>
#include <string>

#include "GlimCore/Model/SessionLocation.hpp"

namespace glim::codex {

// Where the owner answers a question of the session in Codex itself: the editor thread for a
// session the editor extension owns, else the terminal session.
SessionLocation makeQuestionLocation(const std::string& native, const std::string& workingDirectory,
                                     const std::optional<std::string>& hint,
                                     const std::optional<std::string>& parentThreadID);

// The editor extension's own sessions: no parent and the hint "vscode" or "codex_vscode".
bool isEditorOwned(const std::optional<std::string>& hint, const std::optional<std::string>& parentThreadID);

}  // namespace glim::codex
