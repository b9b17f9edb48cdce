#pragma once

#include <optional>
#include <string>
#include <variant>

#include "GlimHookTransport/Messages/JSONValue.hpp"

namespace glim::hooks {

// The application's answer to one blocking hook.
struct HookDecision {
    // Let the tool call proceed, optionally with a replaced tool input.
    struct Allow {
        std::optional<JSONObject> updatedInput;
        bool operator==(const Allow&) const = default;
    };
    // Refuse, optionally with a reason for the agent.
    struct Deny {
        std::optional<std::string> message;
        bool operator==(const Deny&) const = default;
    };
    // No position taken: the harness decides on its own.
    struct Defer {
        bool operator==(const Defer&) const = default;
    };
    // The harness should ask its user in its own interface.
    struct Prompt {
        bool operator==(const Prompt&) const = default;
    };

    std::variant<Allow, Deny, Defer, Prompt> value;

    static HookDecision allow(std::optional<JSONObject> updatedInput = std::nullopt) {
        return {Allow{std::move(updatedInput)}};
    }
    static HookDecision deny(std::optional<std::string> message = std::nullopt) {
        return {Deny{std::move(message)}};
    }
    static HookDecision defer() { return {Defer{}}; }
    static HookDecision prompt() { return {Prompt{}}; }

    bool operator==(const HookDecision&) const = default;
};

}  // namespace glim::hooks
