/*
 * Reads the three settings Watch needs from the user's settings.json. The path is worked out
 * first, then a missing file gives nothing, while a failure to read or decode ends in one
 * AdapterError.
 */
#include "GlimAdapterClaudeCode/Watch/ClaudeWatchSettings.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

#include <exception>

namespace glim::claude {

namespace {

// Far beyond any settings file; a larger one is not Claude Code's.
constexpr std::size_t settingsLimit = 16 << 20;

std::string settingsPath(const std::map<std::string, std::string>& environment) {
    // The presence of the variable decides, not its content; the home directory is used only when
    // the variable is absent.
    const auto configured = environment.find("CLAUDE_CONFIG_DIR");
    const std::string directory = configured != environment.end()
                                      ? configured->second
                                      : appendingPathComponent(homeDirectoryPath(), ".claude");
    return appendingPathComponent(directory, "settings.json");
}

}  // namespace

std::optional<ClaudeWatchSettings> ClaudeWatchSettings::read(
    const std::map<std::string, std::string>& environment) {
    const std::string path = settingsPath(environment);
    try {
        // lstat looks at a link itself, so a settings.json that is a dangling link counts as
        // present and fails in the read instead of passing as "no settings".
        if (!sys::lstat(path)) return std::nullopt;
        const nlohmann::json document = json::parseJson(sys::readFile(path, settingsLimit));
        ClaudeWatchSettings settings;
        // A missing key leaves its field empty, so callers can tell "not set" from an empty value.
        settings.model = json::optional<std::string>(document, "model");
        settings.env = json::optional<std::map<std::string, std::string>>(document, "env");
        settings.availableModels = json::optional<std::vector<std::string>>(document, "availableModels");
        return settings;
    } catch (const std::exception&) {
        throw AdapterError::io("Claude Code's user settings could not be read for Watch.");
    }
}

}  // namespace glim::claude
