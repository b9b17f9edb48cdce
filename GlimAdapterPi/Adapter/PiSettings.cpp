/*
 * Builds one PiSettings value out of the configuration, the environment and pi's own
 * settings.json. read() settles the agent folder first, because several default paths hang from
 * it, then fills the other fields, each from the first source with a usable value. The socket and
 * spool paths come from the configuration as forEdition() returns it, the other adapter settings
 * from the configuration as passed in. socketLocation and recoveryDirectory can be asked alone and
 * give paths that agree with read().
 */
#include "GlimAdapterPi/Adapter/PiSettings.hpp"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "GlimAdapterPi/Extension/PiExtensionSource.hpp"
#include "GlimCore/Configuration/SettingNumber.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonObject.hpp"

namespace glim::pi {
namespace {

using Settings = std::map<std::string, std::string>;

const HarnessID harness{"pi"};
constexpr std::size_t longestSettingsFile = 4 * 1024 * 1024;

// An empty value counts as unset. It serves the environment too, as both are the same map type.
std::optional<std::string> nonEmpty(const Settings& settings, const std::string& key) {
    const auto found = settings.find(key);
    if (found == settings.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

// Only a configured value has its tilde expanded; the fallback is returned untouched, so callers
// must hand in a finished path.
std::string pathSetting(const Settings& settings, const std::string& key, const std::string& fallback) {
    const std::optional<std::string> value = nonEmpty(settings, key);
    return value ? expandingTilde(*value) : fallback;
}

// argumentPath or stateDirectory may throw. The configured text with its tilde expanded then
// stands in, which keeps read() from failing over the state folder.
std::string stateDirectoryPath(const Configuration& configuration) {
    try {
        return hooks::HookInstaller::argumentPath(configuration.stateDirectory());
    } catch (const std::exception&) {
        return expandingTilde(configuration.stateDirectoryPath);
    }
}

// pi's own "sessionDir", when its settings file holds one as text. `problem` says why the file
// was not read when it is no file at all.
std::optional<std::string> piSessionDirectory(const std::string& agentDirectory,
                                              std::optional<std::string>& problem) {
    std::optional<nlohmann::json> document;
    try {
        document = json::objectFrom(
            sys::readFile(appendingPathComponent(agentDirectory, "settings.json"), longestSettingsFile));
    } catch (const sys::NotRegularFileError& refusal) {
        // Handlers are tried in order, so this one stands before the general one: it alone leaves
        // a reason in `problem`, while other failures to read or parse count as no setting.
        problem = refusal.what();
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!document) return std::nullopt;
    const auto found = document->find("sessionDir");
    // The type check matters here, outside the try: get<std::string>() on a number or list would
    // throw out of read().
    if (found != document->end() && found->is_string()) return found->get<std::string>();
    return std::nullopt;
}

}  // namespace

std::string PiSettings::agentDirectoryOf(const Environment& environment) {
    const auto found = environment.find("PI_CODING_AGENT_DIR");
    if (found != environment.end() && !found->second.empty()) return expandingTilde(found->second);
    return appendingPathComponent(appendingPathComponent(homeDirectoryPath(), ".pi"), "agent");
}

// Applies forEdition() itself, so callers pass the configuration unchanged, as read() does.
std::string PiSettings::socketLocation(const Configuration& configuration) {
    const Configuration edition = configuration.forEdition();
    return pathSetting(edition.settingsForAdapter(harness), "socketPath",
                       appendingPathComponent(stateDirectoryPath(edition), "pi.sock"));
}

// Follows a configured socketPath: with the socket at /a/b/pi.sock this is /a/b/recovery/pi.
std::string PiSettings::recoveryDirectory(const Configuration& configuration) {
    return appendingPathComponent(
        appendingPathComponent(sys::parentDirectory(socketLocation(configuration)), "recovery"), "pi");
}

std::string PiSettings::modelsPath() const {
    return appendingPathComponent(agentDirectory, "models.json");
}

PiSettings PiSettings::read(const Configuration& configuration, const Environment& environment) {
    const Settings own = configuration.settingsForAdapter(harness);
    const Configuration edition = configuration.forEdition();
    // The same adapter section seen through the edition; only the spool path below is taken from
    // it directly, while `own` supplies the rest.
    const Settings transport = edition.settingsForAdapter(harness);
    const std::string state = stateDirectoryPath(edition);

    PiSettings settings;
    settings.agentDirectory = agentDirectoryOf(environment);
    settings.spoolPath = pathSetting(
        transport, "spoolPath", appendingPathComponent(appendingPathComponent(state, "events"), "pi.jsonl"));
    settings.socketPath = socketLocation(configuration);
    if (const auto found = own.find("piExecutable"); found != own.end() && !found->second.empty())
        settings.executableOverride = found->second;
    // First match wins: sessionsPath, then PI_CODING_AGENT_SESSION_DIR, then pi's sessionDir, then
    // "sessions" in the agent folder. settings.json is opened only when the first two are unset,
    // so settingsProblem stays empty otherwise.
    std::optional<std::string> sessions = nonEmpty(own, "sessionsPath");
    if (!sessions) sessions = nonEmpty(environment, "PI_CODING_AGENT_SESSION_DIR");
    if (!sessions) {
        sessions = piSessionDirectory(settings.agentDirectory, settings.settingsProblem);
        // An empty sessionDir must be dropped here, or it would be taken as a path and hide the
        // default.
        if (sessions && sessions->empty()) sessions.reset();
    }
    settings.sessionsRoot =
        sessions ? expandingTilde(*sessions) : appendingPathComponent(settings.agentDirectory, "sessions");
    settings.modelStorePath = pathSetting(
        own, "modelStorePath", appendingPathComponent(settings.agentDirectory, "models-store.json"));
    settings.extensionPath = pathSetting(
        own, "extensionsPath",
        appendingPathComponent(appendingPathComponent(settings.agentDirectory, "extensions"), "glim.ts"));
    const std::optional<double> hours = settingNumber(own, "replayWindowHours");
    // Zero is kept as a window of no length; a missing, negative or NaN value gives the default.
    // So 1.5 hours become 5400 seconds and -1 becomes 43200.
    settings.replayWindowSeconds = (hours && *hours >= 0 ? *hours : defaultReplayWindowHours) * 3600;
    settings.gateTimeoutSeconds = PiExtensionSource::usableGateTimeout(
        settingNumber(own, "gateTimeoutSeconds").value_or(PiExtensionSource::defaultGateTimeoutSeconds));
    // Unlike the replay window, zero is refused here, and the field keeps the default it was built
    // with.
    if (const std::optional<double> seconds = settingNumber(own, "versionCheckSeconds");
        seconds && *seconds > 0)
        settings.versionCheckSeconds = *seconds;
    settings.decisionChannel = configuration.decisionChannelEnabled;
    return settings;
}

}  // namespace glim::pi
