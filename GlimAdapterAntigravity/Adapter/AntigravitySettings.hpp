#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Configuration/Configuration.hpp"

namespace glim::agy {

// The adapter's settings ("adapterSettings" → "antigravity") as construction settles them: paths
// tilde-expanded, numbers raised to their floors, blanks and unreadable values at their defaults.
struct AntigravitySettings {
    static constexpr double defaultPollSeconds = 5;
    static constexpr double minimumPollSeconds = 1;
    static constexpr double defaultActiveWindowSeconds = 7200;
    static constexpr double defaultUsagePollSeconds = 300;
    static constexpr double minimumUsagePollSeconds = 30;
    static constexpr double defaultReplayWindowHours = 12;

    std::vector<std::string> dataRoots{};
    std::string pluginDirectory{};
    std::string harnessConfiguration{};
    std::optional<std::string> agyOverride{};
    std::string spoolPath{};
    std::string socketPath{};
    std::string stateDirectory{};
    double pollSeconds = defaultPollSeconds;
    double activeWindowSeconds = defaultActiveWindowSeconds;
    double usagePollSeconds = defaultUsagePollSeconds;
    double replayWindowSeconds = defaultReplayWindowHours * 3600;
    bool approvalsOn = false;
    bool decisionChannel = true;

    // The transport paths (spool, socket) come from the configuration as the running edition
    // adjusts it; everything else from the configuration as given. Touches no file.
    static AntigravitySettings read(const Configuration& configuration);

    // ~/.gemini/antigravity, ~/.gemini/antigravity-cli and ~/.gemini/antigravity-ide.
    static std::vector<std::string> defaultDataRoots();

    bool operator==(const AntigravitySettings&) const = default;
};

}  // namespace glim::agy
