#pragma once

#include <string>
#include <vector>

namespace glim::app {

// What the command line asks of `glimagents`. The art check counts only as the one and only
// argument; the launch flags and Qt's own options may come anywhere; anything else is refused,
// so a typo cannot start a copy that takes over the user's integrations.
struct LaunchArguments {
    enum class Mode { artCheck, application, unknownArgument };

    Mode mode = Mode::application;
    // The first argument that is neither ours nor Qt's.
    std::string unknownArgument{};
    bool simulate = false;
    bool supervise = false;
    bool circle = false;
    bool reminders = false;
    bool explain = false;
    bool interrupt = false;
    bool help = false;

    // `arguments` without the program's own path.
    static LaunchArguments parse(const std::vector<std::string>& arguments);

    bool operator==(const LaunchArguments&) const = default;
};

// The lines `--help` prints.
std::string launchUsage();

}  // namespace glim::app
