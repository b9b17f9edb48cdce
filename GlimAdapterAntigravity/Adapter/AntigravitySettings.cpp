/*
 * Turns the configuration's text settings into the typed values the adapter runs with. Two views
 * of the configuration feed it: the one given, and the one adjusted for the running edition, which
 * supplies the spool and socket paths. Small helpers treat a missing key and a blank path alike,
 * so both end at the fallback. Numbers that are absent keep their defaults.
 */
#include "GlimAdapterAntigravity/Adapter/AntigravitySettings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "GlimCore/Configuration/SettingNumber.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::agy {

namespace {

using SettingsMap = std::map<std::string, std::string>;

const HarnessID harness{"antigravity"};

bool isHorizontalBlank(char32_t scalar) {
    return scalar == U' ' || scalar == U'\t';
}

std::optional<std::string> text(const SettingsMap& settings, const std::string& key) {
    const auto found = settings.find(key);
    if (found == settings.end()) return std::nullopt;
    return found->second;
}

// Trimmed of spaces and tabs, tilde-expanded; blank is absent.
std::optional<std::string> path(std::string_view value) {
    const std::string trimmed = sys::trimmed(value, isHorizontalBlank);
    if (trimmed.empty()) return std::nullopt;
    return expandingTilde(trimmed);
}

// The fallback is returned as given, neither trimmed nor expanded, so callers pass a finished
// path.
std::string pathSetting(const SettingsMap& settings, const std::string& key, const std::string& fallback) {
    const std::optional<std::string> value = text(settings, key);
    const std::optional<std::string> expanded = value ? path(*value) : std::nullopt;
    return expanded.value_or(fallback);
}

// When the state directory cannot be worked out, the configured text with its tilde expanded
// stands in, so that reading the settings still gives a result.
std::string stateDirectoryPath(const Configuration& configuration) {
    try {
        return hooks::HookInstaller::argumentPath(configuration.stateDirectory());
    } catch (const std::exception&) {
        return expandingTilde(configuration.stateDirectoryPath);
    }
}

// Splits at commas and drops blank pieces: "~/a, ,/b" gives two roots, and "," gives none and so
// falls back to the defaults. A given list replaces the defaults and is not added to them.
std::vector<std::string> dataRootsFrom(const std::optional<std::string>& value) {
    std::vector<std::string> roots;
    if (value) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = value->find(',', start);
            const std::string_view piece = std::string_view(*value).substr(
                start, comma == std::string::npos ? std::string::npos : comma - start);
            if (std::optional<std::string> root = path(piece)) roots.push_back(std::move(*root));
            // The last piece has no comma after it, so the loop ends only once that piece has been
            // handled.
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return roots.empty() ? AntigravitySettings::defaultDataRoots() : roots;
}

}  // namespace

std::vector<std::string> AntigravitySettings::defaultDataRoots() {
    const std::string gemini = appendingPathComponent(homeDirectoryPath(), ".gemini");
    return {appendingPathComponent(gemini, "antigravity"), appendingPathComponent(gemini, "antigravity-cli"),
            appendingPathComponent(gemini, "antigravity-ide")};
}

AntigravitySettings AntigravitySettings::read(const Configuration& configuration) {
    const SettingsMap own = configuration.settingsForAdapter(harness);
    const Configuration edition = configuration.forEdition();
    const SettingsMap transport = edition.settingsForAdapter(harness);
    // Feeds the spool and socket fallbacks, while settings.stateDirectory below is taken from the
    // configuration as given; the two may differ.
    const std::string editionState = stateDirectoryPath(edition);
    const std::string config =
        appendingPathComponent(appendingPathComponent(homeDirectoryPath(), ".gemini"), "config");

    AntigravitySettings settings;
    settings.dataRoots = dataRootsFrom(text(own, "dataRoots"));
    settings.pluginDirectory = pathSetting(
        own, "pluginPath", appendingPathComponent(appendingPathComponent(config, "plugins"), "glimagents"));
    settings.harnessConfiguration =
        pathSetting(own, "configPath", appendingPathComponent(config, "config.json"));
    settings.agyOverride = text(own, "agyPath");
    settings.spoolPath = pathSetting(
        transport, "spoolPath",
        appendingPathComponent(appendingPathComponent(editionState, "events"), "antigravity.jsonl"));
    settings.socketPath =
        pathSetting(transport, "socketPath", appendingPathComponent(editionState, "antigravity.sock"));
    settings.stateDirectory = stateDirectoryPath(configuration);
    // A configured 0.2 is raised to 1 second, and an absent value gives 5.
    settings.pollSeconds =
        std::max(minimumPollSeconds, settingNumber(own, "pollSeconds").value_or(defaultPollSeconds));
    // The floor is applied in minutes, before the conversion: 0.5 becomes 1 minute, hence 60
    // seconds. When absent, the member keeps its 7200 seconds.
    if (const std::optional<double> minutes = settingNumber(own, "activeWindowMinutes"))
        settings.activeWindowSeconds = std::max(1.0, *minutes) * 60;
    settings.usagePollSeconds = std::max(
        minimumUsagePollSeconds, settingNumber(own, "usagePollSeconds").value_or(defaultUsagePollSeconds));
    // Hours become seconds, so 1.5 gives 5400; when absent, the 12-hour default of 43200 seconds
    // stays.
    if (const std::optional<double> hours = settingNumber(own, "replayWindowHours"))
        settings.replayWindowSeconds = *hours * 3600;
    const std::optional<std::string> approvals = text(own, "approvals");
    // The comparison is exact after trimming: " on " turns approvals on, while "On", "true" or a
    // missing key leaves them off.
    settings.approvalsOn = approvals && sys::trimmed(*approvals, isHorizontalBlank) == "on";
    settings.decisionChannel = configuration.decisionChannelEnabled;
    return settings;
}

}  // namespace glim::agy
