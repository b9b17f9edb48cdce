#pragma once

#include <map>
#include <optional>
#include <stop_token>
#include <string>

#include "GlimCore/Explain/ScriptExplanation.hpp"
#include "GlimCore/Explain/ScriptSource.hpp"
#include "GlimSystem/Time/Clock.hpp"

// Codex as the explainer of a waiting script: one isolated tool-free run on "gpt-6-luna" at low
// effort, with the explanation prompt on standard input and the owner's own Codex login.
namespace glim::codex::CodexExplanation {

inline constexpr std::string_view model = "gpt-6-luna";
inline constexpr std::string_view effort = "low";

// `endpoint` sends the run to a local Responses server instead of Codex's own provider; tests
// only. Failures of the isolated run and of the explanation pass unchanged.
ScriptExplanation explain(const ScriptSource& source, const std::string& executable,
                          const std::map<std::string, std::string>& environment,
                          const std::optional<std::string>& endpoint, std::stop_token stop,
                          const Clock& clock = *Clock::system());

}  // namespace glim::codex::CodexExplanation
