/*
 * Builds the adapter's settings from the configuration, filling gaps with defaults. Two maps are
 * read: ZCode's own paths and the intervals come from the configuration as given, while the spool
 * and socket come from its edition, as does the state directory they default to.
 */
#include "GlimAdapterZcode/Adapter/ZcodeSettings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <system_error>

#include "GlimCore/Configuration/SettingNumber.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"

namespace glim::zcode {

namespace {

using SettingsMap = std::map<std::string, std::string>;

// An empty value counts as unset. A tilde is expanded in configured values only; the fallback is
// returned as it stands.
std::string path(const SettingsMap& settings, const std::string& key, const std::string& fallback) {
    const auto found = settings.find(key);
    return found != settings.end() && !found->second.empty() ? expandingTilde(found->second) : fallback;
}

std::string stateDirectoryPath(const Configuration& configuration) {
    // If the state directory cannot be resolved, the configured path is used with its tilde
    // expanded, which keeps read() from failing.
    try {
        return hooks::HookInstaller::argumentPath(configuration.stateDirectory());
    } catch (const std::exception&) {
        return expandingTilde(configuration.stateDirectoryPath);
    }
}

}  // namespace

std::string ZcodeSettings::defaultDirectory() {
    return appendingPathComponent(appendingPathComponent(homeDirectoryPath(), ".zcode"), "cli");
}

ZcodeSettings ZcodeSettings::read(const Configuration& configuration) {
    const HarnessID harness{"zcode"};
    const SettingsMap own = configuration.settingsForAdapter(harness);
    const Configuration edition = configuration.forEdition();
    const SettingsMap transport = edition.settingsForAdapter(harness);
    const std::string state = stateDirectoryPath(edition);
    const std::string zcode = defaultDirectory();

    ZcodeSettings settings;
    settings.statePath = path(own, "statePath", zcode);
    settings.rolloutPath = path(own, "rolloutPath", appendingPathComponent(zcode, "rollout"));
    settings.databasePath =
        path(own, "databasePath", appendingPathComponent(appendingPathComponent(zcode, "db"), "db.sqlite"));
    settings.configPath = path(own, "configPath", appendingPathComponent(zcode, "config.json"));
    settings.spoolPath = path(transport, "spoolPath",
                              appendingPathComponent(appendingPathComponent(state, "events"), "zcode.jsonl"));
    settings.socketPath = path(transport, "socketPath", appendingPathComponent(state, "zcode.sock"));
    // A configured 0.2 is raised to 1, and a missing value gives 15.
    settings.turnPollSeconds = std::max(
        minimumTurnPollSeconds, settingNumber(own, "turnPollSeconds").value_or(defaultTurnPollSeconds));
    // Hours are clamped before conversion: 2 gives 7200 seconds, and -3 gives 0, which turns
    // replay off.
    settings.replayWindowSeconds =
        std::max(0.0, settingNumber(own, "replayWindowHours").value_or(defaultReplayWindowHours)) * 3600;
    // Turn marks live as long as the stall threshold, after which pollTurns() drops them.
    settings.turnMarkLifetimeSeconds = configuration.stallThresholdSeconds;
    settings.decisionChannel = configuration.decisionChannelEnabled;
    return settings;
}

}  // namespace glim::zcode
