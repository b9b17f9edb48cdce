/*
 * Writes and reads the two texts under the same two JSON keys, so a key renamed in one direction
 * must be renamed in the other.
 */
#include "GlimCore/Configuration/StandingInstructions.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const StandingInstructions& instructions) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    json::setOptional(object, "approval", instructions.approval);
    json::setOptional(object, "question", instructions.question);
    return object;
}

void fromJson(const nlohmann::json& json, StandingInstructions& instructions) {
    // Both fields are assigned, so an earlier text does not survive when its key is absent.
    instructions.approval = json::optional<std::string>(json, "approval");
    instructions.question = json::optional<std::string>(json, "question");
}

}  // namespace glim
