#pragma once

#include "GlimSystem/Process/ProcessInfo.hpp"

#include <optional>
#include <string>
#include <vector>

namespace glim {

// A live process of the current user whose executable's file name is one of `executableNames`, with
// the lowest process id among them; nothing when there is none. Zombies and other users' processes
// never count: their executable cannot be read, or their /proc entry belongs to someone else.
std::optional<sys::ProcessFacts> findRunningProcess(const std::vector<std::string>& executableNames,
                                                    const sys::ProcFilesystem& proc);

}  // namespace glim
