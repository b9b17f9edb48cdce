#pragma once

#include <map>
#include <optional>
#include <string>

#include "GlimAdapterPi/Runs/PiScriptExplainer.hpp"
#include "GlimCore/Configuration/Configuration.hpp"

namespace glim::pi {

// Where the pi adapter finds what it reads and writes, settled once from the configuration's
// `adapterSettings.pi`, the environment and pi's own settings.json. Touches no file but that one,
// and never fails: a missing or unusable value takes its default.
struct PiSettings {
    using Environment = std::map<std::string, std::string>;

    static constexpr double defaultReplayWindowHours = 12;

    std::optional<std::string> executableOverride{};  // as configured, no tilde expansion
    std::string agentDirectory{};
    std::string spoolPath{};
    std::string socketPath{};
    std::string sessionsRoot{};
    std::string modelStorePath{};
    std::string extensionPath{};
    double replayWindowSeconds = defaultReplayWindowHours * 3600;
    double gateTimeoutSeconds = 600;
    // "versionCheckSeconds": how long pi has to answer `--version`; a positive number.
    double versionCheckSeconds = PiScriptExplainer::defaultVersionCheckSeconds;
    bool decisionChannel = true;
    // Why pi's settings.json was not read, when something other than a file stands there.
    std::optional<std::string> settingsProblem{};

    bool operator==(const PiSettings&) const = default;

    static PiSettings read(const Configuration& configuration, const Environment& environment);

    // The socket the extension asks, from the configuration as the running edition uses it.
    static std::string socketLocation(const Configuration& configuration);
    // The folder of session reports and inboxes beside that socket: "recovery/pi".
    static std::string recoveryDirectory(const Configuration& configuration);
    // PI_CODING_AGENT_DIR when set and not empty, tilde expanded; else ~/.pi/agent.
    static std::string agentDirectoryOf(const Environment& environment);
    // pi's models.json in the agent folder, where custom providers list their context windows.
    std::string modelsPath() const;
};

}  // namespace glim::pi
