#pragma once

#include <sys/types.h>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "GlimCore/Model/SessionHost.hpp"
#include "GlimSystem/Process/ProcessInfo.hpp"

namespace glim::hooks {

// Finds the terminal or editor that hosts a hooked harness, from the harness's process upwards.
namespace SessionHostCapture {

// Where the facts of a process come from; tests supply a table of their own.
using ProcessReader = std::function<std::optional<sys::ProcessFacts>(pid_t)>;

// This system's /proc as a climb needs it: every hook pays for the climb, so the boot time is
// read once, when this is called, and command lines never.
ProcessReader systemProcesses();

// Climbs at most 32 processes from `processID` (stopping at pid 1 or a process seen before). The
// first process that runs a known host's executable names the host and ends the climb; the first
// controlling terminal seen is the host's terminal, and the topmost process on that terminal its
// owner. Without a host process the environment names one (a multiplexer's variable,
// TERM_PROGRAM, then a terminal's own variables). Nothing when the process cannot be read, when
// `expectedStartUnixSeconds` is more than 2 s from its start in whole seconds (the id now belongs
// to another process), or when no host is found.
std::optional<SessionHost> capture(std::int32_t processID, std::optional<double> expectedStartUnixSeconds,
                                   const std::map<std::string, std::string>& environment);
std::optional<SessionHost> capture(std::int32_t processID, std::optional<double> expectedStartUnixSeconds,
                                   const std::map<std::string, std::string>& environment,
                                   const ProcessReader& readProcess);

}  // namespace SessionHostCapture

}  // namespace glim::hooks
