#pragma once

#include <map>
#include <optional>
#include <string>

namespace glim::codex {

// Where the VS Code bridge setup reads and writes on Linux.
struct EditorSetupLocations {
    // VS Code's user settings: $XDG_CONFIG_HOME (else ~/.config) + "/Code/User/settings.json".
    std::string settingsFile{};
    // $XDG_DATA_HOME (else ~/.local/share) + "/glimagents/vscode", private to the user.
    std::string launcherDirectory{};
    // ~/.vscode/extensions, where the Codex extension keeps its own codex executable.
    std::string extensions{};
    std::string python = "/usr/bin/python3";
    // The sentence a change refuses with when no home folder is known, so that the paths above
    // would lie under "/"; absent while one is.
    std::optional<std::string> withoutHome{};

    std::string launcher() const { return launcherDirectory + "/glim-codex"; }
    std::string record() const { return launcherDirectory + "/installation.json"; }

    // HOME (by homeDirectoryPath), XDG_CONFIG_HOME and XDG_DATA_HOME of the environment; an XDG
    // value that is not an absolute path is ignored, as the base directory rules say. Without an
    // absolute HOME there and without a home of this process, `withoutHome` says so.
    static EditorSetupLocations forEnvironment(const std::map<std::string, std::string>& environment);

    bool operator==(const EditorSetupLocations&) const = default;
};

}  // namespace glim::codex
