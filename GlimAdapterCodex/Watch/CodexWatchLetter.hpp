#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"
#include "GlimCore/Watch/WatchLetterRequest.hpp"
#include "GlimSystem/Time/Clock.hpp"

// One Watch letter written by Codex: an isolated tool-free run of the chosen catalogue model
// through the ChatGPT provider, with the owner's login.
namespace glim::codex::CodexWatchLetter {

struct Run {
    std::string executable{};
    // The adapter's environment; only the internal-run names of it reach Codex.
    std::map<std::string, std::string> environment{};
    std::string model{};
    std::string effort{};
    std::string chatGPTBase{};
    HarnessIdentity watcher{};
};

// The prompt is built first, so that missing or oversized evidence fails before any process.
// `beforeRun` runs once after every check, right before the model; what it throws ends the
// letter. Failures of the isolated run and of WatchLetterRequest::write pass unchanged.
WatchLetter write(const WatchLetterRequest& request, const std::optional<std::string>& handoff,
                  const Run& run, const std::function<void()>& beforeRun, std::stop_token stop,
                  const Clock& clock = *Clock::system());

}  // namespace glim::codex::CodexWatchLetter
