#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::sim {

// The away hand-off and Watch letter road once, offline: a worker session finishes while the
// owner is away, its hand-off is stored, the demo watcher writes a letter through the real letter
// writer, the letter is attached, and a second store reads the record back from disk. Runs in a
// new private folder under `temporaryRoot`, removed when the run ends whichever way. Throws
// AdapterError::io when a step comes back empty, and the stores' and letter writer's errors.
AwayHandoff runWatchDemo(const std::filesystem::path& temporaryRoot = std::filesystem::temp_directory_path(),
                         std::shared_ptr<Clock> clock = Clock::system(), std::stop_token stopToken = {});

}  // namespace glim::sim
