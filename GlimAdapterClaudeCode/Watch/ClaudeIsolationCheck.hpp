#pragma once

#include <map>
#include <string>

#include "GlimCore/Isolation/IsolationProbe.hpp"

// The proof, before a Watch letter, that this claude runs tool-free and keeps no session: two
// wrapped headless runs against the probe's fake model, with the check's directory as home,
// configuration and temporary folder. The fake model's first answer asks for a tool, which a
// tool-free claude must refuse by failing its single turn; the second run must print an empty
// letter. Both must have made exactly one Messages request each, and no transcript may appear.
namespace glim::claude::ClaudeIsolationCheck {

// The invocation that IsolationProbe::check runs. Only PATH is taken from the letter environment;
// the key in the runs is a fixture the fake model does not check, so the owner's credentials
// never reach the fake server.
IsolationProbe::Invocation invocation(std::string executable,
                                      std::map<std::string, std::string> letterEnvironment);

// Throws AdapterError "Claude Code persisted a session during the isolated Watch check." when a
// "*.jsonl" file lies anywhere below `directory`, hidden folders included (the extension is
// compared exactly), and "Could not check Claude Code's isolated Watch files." when the folder
// cannot be read through.
void requireNoSessionFiles(const std::string& directory);

}  // namespace glim::claude::ClaudeIsolationCheck
