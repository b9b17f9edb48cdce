/*
 * Turns a script source into an explanation by running Codex once behind the isolation gate. The
 * gate does its checks and then calls back with arguments, environment and remaining time, and the
 * callback hands these to the runner that feeds the source and parses the answer.
 */
#include "GlimAdapterCodex/Explain/CodexExplanation.hpp"

#include "GlimAdapterCodex/Explain/CodexIsolatedRun.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"

namespace glim::codex::CodexExplanation {

namespace {

constexpr std::size_t outputLimit = 128'000;

}  // namespace

ScriptExplanation explain(const ScriptSource& source, const std::string& executable,
                          const std::map<std::string, std::string>& environment,
                          const std::optional<std::string>& endpoint, std::stop_token stop,
                          const Clock& clock) {
    // Filled from inside the callback, because the gate itself returns nothing.
    std::optional<ScriptExplanation> explanation;
    const CodexIsolatedRun::Run run{.executable = executable,
                                    .environment = environment,
                                    .purpose = IsolationPurpose::explain,
                                    .model = std::string(model),
                                    .effort = std::string(effort),
                                    .explanationEndpoint = endpoint};
    CodexIsolatedRun::perform(
        run,
        [&](const std::vector<std::string>& arguments, const CodexIsolatedRun::Environment& runEnvironment,
            double secondsLeft) {
            // The runner gets what is left of the shared budget, not a fresh limit.
            explanation = ScriptExplainRunner(secondsLeft, outputLimit)
                              .explain(executable, arguments, runEnvironment, source, stop);
        },
        stop, clock);
    // The gate either ran the callback or threw, so a value is present here.
    return std::move(*explanation);
}

}  // namespace glim::codex::CodexExplanation
