#pragma once

#include <map>
#include <optional>
#include <string>

#include "GlimCore/Configuration/Configuration.hpp"

namespace glim::codex {

// The paths and intervals the Codex adapter settled on at construction. Codex keeps its hooks,
// its configuration and its sessions in one home: CODEX_HOME, else ~/.codex.
struct CodexSettings {
    using Environment = std::map<std::string, std::string>;

    static constexpr double defaultActiveWindowMinutes = 120;
    static constexpr double defaultPollSeconds = 5;
    static constexpr double defaultUsagePollSeconds = 30;
    static constexpr double defaultReplayWindowHours = 12;
    // Shorter passes would read the folder without pause.
    static constexpr double minimumPollSeconds = 1;

    std::optional<std::string> executableOverride{};
    std::string codexHome{};
    std::string sessionsRoot{};
    std::string sessionIndexPath{};
    std::string desktopSocketPath{};
    std::string editorSocketDirectory{};
    std::string appServerSocketPath{};
    std::string spoolPath{};
    std::string socketPath{};
    double activeWindowSeconds = defaultActiveWindowMinutes * 60;
    double pollSeconds = defaultPollSeconds;
    double usagePollSeconds = defaultUsagePollSeconds;
    double replayWindowSeconds = defaultReplayWindowHours * 3600;
    bool decisionChannel = true;

    bool operator==(const CodexSettings&) const = default;

    // Touches no file and never fails: a missing or unparsable setting takes its default.
    static CodexSettings read(const Configuration& configuration, const Environment& environment);
    // CODEX_HOME when set and not empty, else HOME's ".codex".
    static std::string codexHomeOf(const Environment& environment);

    std::string hooksPath() const;
    std::string configurationPath() const;
};

}  // namespace glim::codex
