#pragma once

#include "GlimSystem/Process/ProcessOptions.hpp"
#include "GlimSystem/Process/ProcessResult.hpp"

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <stop_token>

namespace glim::sys {

// What had become of a detached program when the caller stopped watching it.
struct DetachedLaunch {
    // Once the program has ended, or after it was left running, another process may take this id.
    pid_t pid = -1;
    // How the program ended; empty while it still ran.
    std::optional<ExitStatus> status;

    bool stillRunning() const { return !status.has_value(); }

    bool operator==(const DetachedLaunch&) const = default;
};

// Starts a program that is none of ours once started: it leads a session of its own, its standard
// streams are /dev/null, it gets exactly the given arguments and environment and no other descriptor.
// Waits up to `settleTime`, or until `stop` is requested, for it to end, and never kills it; a program
// still running then is left to the system to reap, so no zombie stays behind either way.
// Throws ProcessStartError when it could not be started, for the same reasons as Process::start, and
// when the options ask for input or a time limit, which a detached program cannot have.
DetachedLaunch launchDetached(const ProcessOptions& options, std::chrono::milliseconds settleTime,
                              std::stop_token stop = {});

}  // namespace glim::sys
