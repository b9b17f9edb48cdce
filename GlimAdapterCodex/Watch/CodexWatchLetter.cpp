/*
 * Writes a letter by handing an isolated Codex run a callback that makes the request. The prompt
 * check comes first, then the run's preparation, then `beforeRun`, then the model call, whose
 * result travels back through a captured optional.
 */
#include "GlimAdapterCodex/Watch/CodexWatchLetter.hpp"

#include "GlimAdapterCodex/Explain/CodexExplainInvocation.hpp"
#include "GlimAdapterCodex/Explain/CodexIsolatedRun.hpp"

namespace glim::codex::CodexWatchLetter {

WatchLetter write(const WatchLetterRequest& request, const std::optional<std::string>& handoff,
                  const Run& run, const std::function<void()>& beforeRun, std::stop_token stop,
                  const Clock& clock) {
    request.checkPrompt(handoff);
    std::optional<WatchLetter> letter;
    const CodexIsolatedRun::Run isolated{
        .executable = run.executable,
        .environment = CodexExplainInvocation::markInternalRun(run.environment),
        .purpose = IsolationPurpose::watch,
        .model = run.model,
        .effort = run.effort,
        .chatGPTBase = run.chatGPTBase};
    CodexIsolatedRun::perform(
        isolated,
        [&](const std::vector<std::string>& arguments, const CodexIsolatedRun::Environment& environment,
            double secondsLeft) {
            beforeRun();
            letter = request.write(run.watcher, run.executable, arguments, environment, handoff, run.model,
                                   secondsLeft, stop);
        },
        stop, clock);
    // The dereference relies on perform() either calling the callback or throwing; a return
    // without the call would leave the optional empty.
    return std::move(*letter);
}

}  // namespace glim::codex::CodexWatchLetter
