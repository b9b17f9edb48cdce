#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimCore/Isolation/IsolationPurpose.hpp"
#include "GlimSystem/Time/Clock.hpp"

// The one gate through which Codex runs for us: the release is checked, a release other than the
// trusted one is probed for this purpose, a letter run checks the ChatGPT login, and the body runs
// a prepared invocation with what is left of 30 seconds. The body gets the caller's environment
// (so the owner's HOME, CODEX_HOME and login stay), marked as our own run and with
// CODEX_SQLITE_HOME pointed at the run's directory, whose session index is made first. The
// directory is gone when this returns, whichever way.
namespace glim::codex::CodexIsolatedRun {

using Environment = std::map<std::string, std::string>;
using Body = std::function<void(const std::vector<std::string>& arguments, const Environment& environment,
                                double secondsLeft)>;

inline constexpr double budgetSeconds = 30;

struct Run {
    std::string executable{};
    Environment environment{};
    IsolationPurpose purpose = IsolationPurpose::explain;
    std::string model{};
    std::string effort{};
    // The probe's endpoint for explanations and the letter provider's base; tests only.
    std::optional<std::string> explanationEndpoint{};
    std::optional<std::string> chatGPTBase{};
};

// Throws the checks' failures, ScriptExplainError unavailable "Codex <release> failed its local
// Watch|Explain compatibility check. <why>" when the probe fails, ScriptExplainError timedOut
// when the budget is spent before the body, CancellationError when `stop` fires, and the body's
// failure unchanged.
void perform(const Run& run, const Body& body, std::stop_token stop, const Clock& clock = *Clock::system());

}  // namespace glim::codex::CodexIsolatedRun
