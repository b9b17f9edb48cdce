#pragma once

#include <string>

#include "GlimCore/Configuration/Configuration.hpp"

namespace glim::zcode {

// The paths and intervals the ZCode adapter settles on from `adapterSettings.zcode`. ZCode's own
// places default under ~/.zcode/cli whatever `statePath` says; the spool and socket under the
// application's state directory.
struct ZcodeSettings {
    static constexpr double defaultTurnPollSeconds = 15;
    // A shorter poll interval would query the database without pause.
    static constexpr double minimumTurnPollSeconds = 1;
    static constexpr double defaultReplayWindowHours = 12;

    std::string statePath{};
    std::string rolloutPath{};
    std::string databasePath{};
    std::string configPath{};
    std::string spoolPath{};
    std::string socketPath{};
    double turnPollSeconds = defaultTurnPollSeconds;
    // Zero when nothing is to be replayed.
    double replayWindowSeconds = defaultReplayWindowHours * 3600;
    double turnMarkLifetimeSeconds = 0;
    bool decisionChannel = true;

    // ~/.zcode/cli
    static std::string defaultDirectory();
    // Touches no file and never fails: an empty path or a value that is not a finite number takes
    // its default.
    static ZcodeSettings read(const Configuration& configuration);

    bool operator==(const ZcodeSettings&) const = default;
};

}  // namespace glim::zcode
