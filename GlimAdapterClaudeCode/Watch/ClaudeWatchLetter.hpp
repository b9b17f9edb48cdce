#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

#include "GlimAdapterClaudeCode/Watch/ClaudeWatchEnvironment.hpp"
#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"
#include "GlimCore/Watch/WatchLetterRequest.hpp"

// One Watch letter written by Claude Code once its destination is known to hold: the CLI is
// recent enough, this executable is proved tool-free unless it reports exactly the trusted
// release, and then one headless claude --print on the chosen model runs in a fresh private
// directory that is gone when the letter is.
namespace glim::claude::ClaudeWatchLetter {

struct Run {
    std::string executable;
    // The letter environment of the profile (ClaudeWatchEnvironment::letter).
    std::map<std::string, std::string> environment;
    std::string model;
    HarnessIdentity watcher;
};

// `beforeRun` is performed once, after every check and right before the letter run; what it throws
// ends the letter without a run. Throws the failures of the CLI check, of IsolationProbe::check,
// of the private directory and of WatchLetterRequest::write unchanged, and CancellationError when
// `stop` fires.
WatchLetter write(const WatchLetterRequest& request, const std::optional<std::string>& handoff,
                  const Run& run, const ClaudeWatchEnvironment& profile,
                  const std::function<void()>& beforeRun, std::stop_token stop);

}  // namespace glim::claude::ClaudeWatchLetter
