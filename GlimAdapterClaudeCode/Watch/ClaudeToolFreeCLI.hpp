#pragma once

#include <map>
#include <stop_token>
#include <string>

#include "GlimAdapterClaudeCode/Watch/ClaudeWatchEnvironment.hpp"
#include "GlimCore/Adapters/CLIRelease.hpp"

// The Claude Code release a Watch run may rely on: the least one whose flags make a headless run
// tool-free and sessionless.
namespace glim::claude::ClaudeToolFreeCLI {

// 2.1.325.
const CLIRelease& minimum();

// Whether a release may skip the isolation probe: exactly the minimum's text. The text is what
// the executable prints about itself, so this trusts a self-report; any other release, a newer
// one included, is probed.
bool isTrusted(const CLIRelease& release);

// Runs `claude --version` directly in the run environment of `environment` at the profile's
// endpoint and gives the release it reports. The run's failures pass unchanged; output other than
// "<version> (Claude Code)" with a version of at least the minimum throws AdapterError "Claude Code
// Watch requires CLI 2.1.325 or later for tool-free runs. Update the CLI or choose another
// watcher.".
CLIRelease require(const std::string& executable, const std::map<std::string, std::string>& environment,
                   const ClaudeWatchEnvironment& profile, std::stop_token stop);

}  // namespace glim::claude::ClaudeToolFreeCLI
