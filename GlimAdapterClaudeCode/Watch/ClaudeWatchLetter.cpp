/*
 * Runs the checks that must pass before a Watch letter is written, then hands the run to the
 * request. The steps go from CLI check to isolation probe to private directory to the caller's
 * hook, and a throw at one step keeps the later ones from happening.
 */
#include "GlimAdapterClaudeCode/Watch/ClaudeWatchLetter.hpp"

#include "GlimAdapterClaudeCode/Watch/ClaudeHeadlessRun.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeIsolationCheck.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeToolFreeCLI.hpp"
#include "GlimCore/Isolation/IsolationProbe.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"

namespace glim::claude::ClaudeWatchLetter {

namespace {

constexpr double letterTimeLimit = 30;
constexpr std::string_view runName = "glim-claude-watch";

}  // namespace

WatchLetter write(const WatchLetterRequest& request, const std::optional<std::string>& handoff,
                  const Run& run, const ClaudeWatchEnvironment& profile,
                  const std::function<void()>& beforeRun, std::stop_token stop) {
    const CLIRelease release = ClaudeToolFreeCLI::require(run.executable, run.environment, profile, stop);
    // The release found by the CLI check decides whether the probe runs; its description goes
    // along to the probe.
    if (!ClaudeToolFreeCLI::isTrusted(release)) {
        IsolationProbe::check(run.executable, release.description, IsolationPurpose::watch,
                              ClaudeIsolationCheck::invocation(run.executable, run.environment), stop);
    }
    // Kept as a named local so that the directory outlives request.write, whose arguments contain
    // its path.
    const sys::PrivateDirectory directory = sys::PrivateDirectory::createTemporary("glim-claude-watch-");
    // Last look at the stop before beforeRun, so a call already cancelled ends without the hook's
    // effects.
    if (stop.stop_requested()) throw CancellationError();
    beforeRun();
    const std::vector<std::string> arguments =
        ClaudeHeadlessRun::wrapped(runName, directory.path(), run.executable,
                                   ClaudeHeadlessRun::arguments(run.model, ClaudeHeadlessRun::hooksOff));
    // The checks above take run.environment as it is; the letter run gets a map built from it and
    // the profile's endpoint.
    return request.write(run.watcher, std::string(ClaudeHeadlessRun::shell), arguments,
                         ClaudeWatchEnvironment::run(run.environment, profile.endpoint()), handoff, run.model,
                         letterTimeLimit, stop);
}

}  // namespace glim::claude::ClaudeWatchLetter
