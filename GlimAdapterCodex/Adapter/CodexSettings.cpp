/*
 * Resolves the adapter's paths, intervals and switches from the configuration and the environment
 * into one plain value. The Codex home is found first, the sessions folder defaults to a place
 * inside it, and several other paths default to neighbours of that folder. The spool and the hook
 * socket come from the edition's configuration and fall back to its state directory.
 */
#include "GlimAdapterCodex/Adapter/CodexSettings.hpp"

#include <charconv>
#include <cmath>

#include "GlimCore/Configuration/SettingNumber.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Files/Paths.hpp"

namespace glim::codex {

namespace {

using Settings = std::map<std::string, std::string>;

// An empty setting counts as missing, so the caller's value_or default applies to both cases.
std::optional<std::string> path(const Settings& settings, const std::string& key) {
    const auto found = settings.find(key);
    if (found == settings.end() || found->second.empty()) return std::nullopt;
    return expandingTilde(found->second);
}

// Either call in the try block may throw; the configured path with its tilde expanded then stands
// in, which keeps read() from failing here.
std::string stateDirectoryPath(const Configuration& configuration) {
    try {
        return hooks::HookInstaller::argumentPath(configuration.stateDirectory());
    } catch (const std::exception&) {
        return expandingTilde(configuration.stateDirectoryPath);
    }
}

}  // namespace

std::string CodexSettings::codexHomeOf(const Environment& environment) {
    const auto configured = environment.find("CODEX_HOME");
    if (configured != environment.end() && !configured->second.empty())
        return expandingTilde(configured->second);
    return appendingPathComponent(homeDirectoryPath(environment), ".codex");
}

CodexSettings CodexSettings::read(const Configuration& configuration, const Environment& environment) {
    const HarnessID harness{"codex"};
    // Two views of the same adapter's settings: `own` from the configuration as passed in,
    // `transport` from its edition. Only spoolPath and socketPath are looked up in the second.
    const Settings own = configuration.settingsForAdapter(harness);
    const Configuration edition = configuration.forEdition();
    const Settings transport = edition.settingsForAdapter(harness);
    const std::string state = stateDirectoryPath(edition);

    CodexSettings settings;
    if (const auto executable = own.find("codexExecutable"); executable != own.end())
        settings.executableOverride = executable->second;
    settings.codexHome = codexHomeOf(environment);
    settings.sessionsRoot =
        path(own, "sessionsPath").value_or(appendingPathComponent(settings.codexHome, "sessions"));
    // These defaults follow a moved sessions folder, not the Codex home: with sessionsPath
    // "/data/codex/sessions" the index becomes "/data/codex/session_index.jsonl" and the desktop
    // socket "/data/codex/ipc/ipc.sock". The app-server socket below stays under codexHome.
    const std::string sessionsParent = sys::parentDirectory(sys::standardizePath(settings.sessionsRoot));
    settings.sessionIndexPath =
        path(own, "sessionIndexPath").value_or(appendingPathComponent(sessionsParent, "session_index.jsonl"));
    settings.editorSocketDirectory = appendingPathComponent(sessionsParent, "glim-questions");
    settings.desktopSocketPath =
        path(own, "desktopSocketPath")
            .value_or(appendingPathComponent(appendingPathComponent(sessionsParent, "ipc"), "ipc.sock"));
    // Set in minutes, kept in seconds: the default 120 becomes 7200.
    settings.activeWindowSeconds =
        settingNumber(own, "activeWindowMinutes").value_or(defaultActiveWindowMinutes) * 60;
    // The floor applies to configured values too: 0.2 is raised to 1 second, while 5 stays 5.
    settings.pollSeconds =
        std::max(minimumPollSeconds, settingNumber(own, "pollSeconds").value_or(defaultPollSeconds));
    settings.usagePollSeconds = std::max(
        minimumPollSeconds, settingNumber(own, "usagePollSeconds").value_or(defaultUsagePollSeconds));
    settings.spoolPath =
        path(transport, "spoolPath")
            .value_or(appendingPathComponent(appendingPathComponent(state, "events"), "codex.jsonl"));
    settings.socketPath = path(transport, "socketPath").value_or(appendingPathComponent(state, "codex.sock"));
    settings.appServerSocketPath =
        path(own, "appServerSocketPath")
            .value_or(appendingPathComponent(appendingPathComponent(settings.codexHome, "app-server-control"),
                                             "app-server-control.sock"));
    // Set in hours, kept in seconds: the default 12 becomes 43200.
    settings.replayWindowSeconds =
        settingNumber(own, "replayWindowHours").value_or(defaultReplayWindowHours) * 3600;
    settings.decisionChannel = configuration.decisionChannelEnabled;
    return settings;
}

std::string CodexSettings::hooksPath() const {
    return appendingPathComponent(codexHome, "hooks.json");
}

std::string CodexSettings::configurationPath() const {
    return appendingPathComponent(codexHome, "config.toml");
}

}  // namespace glim::codex
