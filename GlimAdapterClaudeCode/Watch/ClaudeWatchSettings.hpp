#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glim::claude {

// What Watch reads of the owner's Claude Code user settings: the chosen model, the variables
// Claude Code adds to its own environment, and the owner's limit on selectable models. Other keys
// are ignored; a known key of another type makes the whole file unreadable, because guessing what
// the owner meant could send evidence to a provider they did not choose.
struct ClaudeWatchSettings {
    std::optional<std::string> model{};
    std::optional<std::map<std::string, std::string>> env{};
    std::optional<std::vector<std::string>> availableModels{};

    // settings.json in CLAUDE_CONFIG_DIR of `environment` taken literally (no "~" expansion), else
    // in ~/.claude. Nothing when no file is there; AdapterError "Claude Code's user settings could
    // not be read for Watch." when it cannot be read or decoded, an empty file included.
    static std::optional<ClaudeWatchSettings> read(const std::map<std::string, std::string>& environment);

    bool operator==(const ClaudeWatchSettings&) const = default;
};

}  // namespace glim::claude
