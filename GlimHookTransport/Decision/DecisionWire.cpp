/*
 * Translates between HookDecision, a variant, and the flat JSON object that stands for it on the
 * socket. Sending goes through DecisionWire::from, toJson and encodeDecisionWire; receiving goes
 * through parseDecisionWire and then decision(). Malformed JSON or fields throw while parsing,
 * whereas an unknown behavior parses and only becomes a defer in decision().
 */
#include "GlimHookTransport/Decision/DecisionWire.hpp"

#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::hooks {

namespace {

constexpr const char* allowBehavior = "allow";
constexpr const char* denyBehavior = "deny";
constexpr const char* deferBehavior = "defer";
constexpr const char* promptBehavior = "prompt";

}  // namespace

DecisionWire DecisionWire::from(const HookDecision& decision) {
    // One overload for each alternative, so std::visit stops compiling if HookDecision gains one
    // that is not handled here.
    struct Converter {
        DecisionWire operator()(const HookDecision::Allow& allow) const {
            return {allowBehavior, std::nullopt, allow.updatedInput};
        }
        DecisionWire operator()(const HookDecision::Deny& deny) const {
            return {denyBehavior, deny.message, std::nullopt};
        }
        DecisionWire operator()(const HookDecision::Defer&) const { return {deferBehavior}; }
        DecisionWire operator()(const HookDecision::Prompt&) const { return {promptBehavior}; }
    };
    return std::visit(Converter{}, decision.value);
}

// Fields that do not belong to the behavior are ignored: an "allow" that carries a message gives
// an Allow without it.
HookDecision DecisionWire::decision() const {
    if (behavior == allowBehavior) return HookDecision::allow(updatedInput);
    if (behavior == denyBehavior) return HookDecision::deny(message);
    if (behavior == promptBehavior) return HookDecision::prompt();
    return HookDecision::defer();
}

nlohmann::ordered_json toJson(const DecisionWire& wire) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["behavior"] = wire.behavior;
    if (wire.message) object["message"] = *wire.message;
    if (wire.updatedInput) object["updatedInput"] = toJson(*wire.updatedInput);
    return object;
}

void fromJson(const nlohmann::json& json, DecisionWire& wire) {
    wire.behavior = json::required<std::string>(json, "behavior");
    wire.message = json::optional<std::string>(json, "message");
    // The caller's wire may hold an earlier value, which would otherwise survive when the key is
    // absent or null.
    wire.updatedInput.reset();
    const auto input = json.find("updatedInput");
    if (input != json.end() && !input->is_null()) {
        try {
            wire.updatedInput = decodeJSONObject(*input);
        } catch (const DecodingError& error) {
            // Adds the key to the error's path, so the report points at the place inside the whole
            // object.
            throw error.within("updatedInput");
        }
    }
}

std::string encodeDecisionWire(const DecisionWire& wire) {
    return json::writeJson(toJson(wire), json::JsonStyle{.keyOrder = json::KeyOrder::declared,
                                                         .layout = json::Layout::compact,
                                                         .slashes = json::Slashes::plain});
}

DecisionWire parseDecisionWire(std::string_view line) {
    return json::decode<DecisionWire>(json::parseJson(line));
}

}  // namespace glim::hooks
