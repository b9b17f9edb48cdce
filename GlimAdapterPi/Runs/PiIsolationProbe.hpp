#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "GlimCore/Adapters/CLIRelease.hpp"
#include "GlimCore/Isolation/IsolationProbeServer.hpp"
#include "GlimCore/Isolation/IsolationPurpose.hpp"

// The proof that pi runs, made exactly as Explain and Watch make them, are tool-free and save no
// session: a private profile whose one provider is the check's fake server, the runs of the
// purpose judged by their output and by the traffic that reached the server, then a search for
// session logs. IsolationProbe::check owns the directory and turns a failure into its refusal.
namespace glim::pi::PiIsolationProbe {

inline constexpr std::string_view placeholderKey = "glimkey";
inline constexpr std::string_view savedSessionText = "pi saved a session during its isolation check.";

// Throws what failed: a file error, a runner error, ScriptExplainError::invalidResponse for a wrong
// answer, the server's verification error, or savedSessionText.
void run(IsolationProbeServer& server, const std::string& directory, const std::string& path,
         const std::string& executable, const CLIRelease& release, IsolationPurpose purpose,
         std::stop_token stop);

}  // namespace glim::pi::PiIsolationProbe
