#pragma once

#include <map>
#include <string>
#include <string_view>

#include "GlimCore/Isolation/IsolationProbe.hpp"

// The proof that a Codex release keeps a tool-free run tool-free: a real `codex exec`, prepared
// exactly as the run it vouches for but pointed at the probe's fake model, in the probe's home.
// The fake model first asks for a tool; the run must refuse it inside the CLI, answer as the
// canned reply says, make exactly two model requests without tools, never run the planted notify
// hook and persist no session.
namespace glim::codex::CodexIsolationProbe {

// The ChatGPT login of the Watch probe: an unsigned token whose claims Codex reads as a ChatGPT
// account, sent back as the bearer token.
inline constexpr std::string_view fixtureToken =
    "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0."
    "eyJlbWFpbCI6InByb2JlQGdsaW0uaW52YWxpZCIsImh0dHBzOi8vYXBpLm9wZW5haS5jb20vYXV0"
    "aCI6eyJjaGF0Z3B0X2FjY291bnRfaWQiOiJmaXh0dXJlIiwiY2hhdGdwdF9wbGFuX3R5cGUiOiJwbHVzIiwiY2hhdGdwdF91c2VyX2lk"
    "IjoiZml4"
    "dHVyZSJ9fQ.fixture";

// Writes that login as Codex's "auth.json" in `codexHome`, readable by its owner only.
void writeFixtureLogin(const std::string& codexHome);

// Only PATH of `environment` reaches the probe run.
IsolationProbe::Invocation invocation(IsolationPurpose purpose, std::string executable,
                                      std::map<std::string, std::string> environment);

// Throws AdapterError "Codex persisted session data during its compatibility check." for a
// "*.jsonl" anywhere below either folder or a name holding ".sqlite" below `codexHome`, and
// "Could not check Codex's temporary files." when a folder cannot be walked.
void inspect(const std::string& codexHome, const std::string& runDirectory);

}  // namespace glim::codex::CodexIsolationProbe
