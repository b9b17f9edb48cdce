#pragma once

#include <optional>
#include <string>

#include "GlimAdapterCodex/Explain/CodexExplainInvocation.hpp"

namespace glim::codex {

// Where Codex's runs for us send their model traffic. Production keeps the defaults; tests point
// both at loopback servers so that no run ever reaches the network.
struct CodexEndpoints {
    // Replaces the ChatGPT back end: the letter provider and the Watch endpoint are this plus "/codex".
    std::string chatGPTBase = std::string(CodexExplainInvocation::chatGPTBase);
    // An explanation run's own provider, "http://127.0.0.1:<port>"; none uses Codex's default.
    std::optional<std::string> explanationEndpoint{};

    std::string watchEndpoint() const { return chatGPTBase + "/codex"; }
    bool operator==(const CodexEndpoints&) const = default;
};

}  // namespace glim::codex
