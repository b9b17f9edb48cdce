#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "GlimSystem/Process/ProcessInfo.hpp"

namespace glim::testing {

// The facts of a child that was just started. Process::start returns as exec closes the report
// pipe, a moment before the kernel has laid out the new argument vector, so this waits (up to
// five seconds) until the arguments are readable.
inline std::optional<sys::ProcessFacts> factsOnceExecuted(pid_t pid) {
    std::optional<sys::ProcessFacts> facts;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        facts = sys::processInfo(pid);
        if (facts && !facts->arguments.empty()) return facts;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return facts;
}

// Gone from /proc, or a zombie waiting for whoever inherited it.
inline bool processIsDead(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() &&
           (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

// A killed process is gone once the kernel has run its exit, a moment after the signal; the
// bound only ends a broken run.
inline bool diesWithin(pid_t pid, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!processIsDead(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace glim::testing
