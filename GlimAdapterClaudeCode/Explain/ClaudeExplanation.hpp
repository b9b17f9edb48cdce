#pragma once

#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimCore/Explain/ScriptExplanation.hpp"
#include "GlimCore/Explain/ScriptSource.hpp"

// Claude Code as the explainer of a waiting script: one headless run of claude on "haiku" with the
// explanation prompt on standard input. Nothing probes the run first; it is tool-free by its flags
// alone (no tools, MCP servers, slash commands, hooks, setting sources or saved session), so those
// flags are the whole guarantee and must stay exactly as they are.
namespace glim::claude::ClaudeExplanation {

inline constexpr std::string_view model = "haiku";

// The seventeen arguments, the two empty ones included.
const std::vector<std::string>& arguments();

// The adapter's environment with GLIMAGENTS_INTERNAL_RUN=1, so that our own hooks ignore the run.
std::map<std::string, std::string> environment(std::map<std::string, std::string> adapterEnvironment);

// Runs `executable` itself, without a shell, within 30 seconds and 128,000 bytes of output. The
// runner's failures pass unchanged.
ScriptExplanation explain(const std::string& executable,
                          const std::map<std::string, std::string>& adapterEnvironment,
                          const ScriptSource& source, std::stop_token stop);

}  // namespace glim::claude::ClaudeExplanation
