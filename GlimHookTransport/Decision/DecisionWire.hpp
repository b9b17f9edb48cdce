#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "GlimHookTransport/Decision/HookDecision.hpp"
#include "GlimHookTransport/Messages/JSONValue.hpp"

namespace glim::hooks {

// A HookDecision as it travels on the decision socket and inside the permission reply.
struct DecisionWire {
    // "allow", "deny", "defer" or "prompt"; any other text reads as defer.
    std::string behavior{};
    // Only for a deny with a message.
    std::optional<std::string> message{};
    // Only for an allow with an updated input.
    std::optional<JSONObject> updatedInput{};

    static DecisionWire from(const HookDecision& decision);
    // Case-sensitive: "Allow" or "block" give defer.
    HookDecision decision() const;

    bool operator==(const DecisionWire&) const = default;
};

// {"behavior", "message", "updatedInput"}, absent fields left out.
nlohmann::ordered_json toJson(const DecisionWire& wire);
// "behavior" must be text; "message" and "updatedInput" may be absent or null. Throws
// glim::DecodingError otherwise.
void fromJson(const nlohmann::json& json, DecisionWire& wire);

// The wire object as compact JSON with slashes unescaped, no line feed. Throws glim::Error when
// the updated input holds a number that JSON cannot spell.
std::string encodeDecisionWire(const DecisionWire& wire);
// A reply line (without its line feed) as a wire; glim::DecodingError when it is not JSON or not
// a wire object.
DecisionWire parseDecisionWire(std::string_view line);

}  // namespace glim::hooks
