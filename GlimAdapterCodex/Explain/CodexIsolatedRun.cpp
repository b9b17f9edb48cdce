/*
 * Runs a caller's body only after a fixed chain of checks, each of which ends the run by throwing.
 * The release comes first, then the probe, the login, the private directory and its session index.
 * The stop token is looked at again between the slow steps.
 */
#include "GlimAdapterCodex/Explain/CodexIsolatedRun.hpp"

#include "GlimAdapterCodex/Explain/CodexExplainInvocation.hpp"
#include "GlimAdapterCodex/Explain/CodexIsolationProbe.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Isolation/IsolationProbe.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"

#include <chrono>

namespace glim::codex::CodexIsolatedRun {

namespace {

void probe(const Run& run, const Environment& marked, const CLIRelease& release, std::stop_token stop) {
    try {
        IsolationProbe::check(run.executable, release.description, run.purpose,
                              CodexIsolationProbe::invocation(run.purpose, run.executable, marked), stop);
    } catch (const CancellationError&) {
        throw;
    } catch (const Error& error) {
        // A stop can surface as some other error from the interrupted check, so it is reported as
        // a cancellation and not as an incompatible release.
        if (stop.stop_requested()) throw CancellationError();
        const std::string purpose = run.purpose == IsolationPurpose::watch ? "Watch" : "Explain";
        throw ScriptExplainError::unavailable("Codex " + release.description + " failed its local " +
                                              purpose + " compatibility check. " + error.description());
    }
}

}  // namespace

void perform(const Run& run, const Body& body, std::stop_token stop, const Clock& clock) {
    Environment marked = run.environment;
    marked[std::string(CodexExplainInvocation::internalRunVariable)] = "1";

    // An older release throws here, so a description that differs from the minimum's means a newer
    // one, which has to pass the probe.
    const CLIRelease release = CodexExplainInvocation::verifyVersion(run.executable, marked, stop);
    if (release.description != CodexExplainInvocation::minimumRelease().description)
        probe(run, marked, release, stop);

    // The budget starts after the version check and probe. If login and session index take 4 s,
    // the body gets 26.
    const std::chrono::nanoseconds start = clock.monotonic();
    if (run.purpose == IsolationPurpose::watch)
        CodexExplainInvocation::verifyLogin(run.executable, marked, stop);
    if (stop.stop_requested()) throw CancellationError();

    // Owns the run's directory, so it must stay in scope until the body returns.
    const CodexExplainInvocation invocation = CodexExplainInvocation::prepare(
        run.purpose, run.model, run.effort,
        run.purpose == IsolationPurpose::explain ? run.explanationEndpoint : std::nullopt,
        run.chatGPTBase.value_or(std::string(CodexExplainInvocation::chatGPTBase)));
    invocation.prepareSessionIndex(run.executable, marked, stop);
    if (stop.stop_requested()) throw CancellationError();

    Environment environment = marked;
    environment[std::string(CodexExplainInvocation::sqliteHomeVariable)] = invocation.directory();
    const double secondsLeft =
        budgetSeconds - std::chrono::duration<double>(clock.monotonic() - start).count();
    if (secondsLeft <= 0) throw ScriptExplainError::timedOut(budgetSeconds);
    body(invocation.arguments(), environment, secondsLeft);
}

}  // namespace glim::codex::CodexIsolatedRun
