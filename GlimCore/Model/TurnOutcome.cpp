/*
 * Maps each alternative of TurnOutcome to a JSON object keyed by its case name, and back. Only a
 * failure carries a payload, its reason under "_0".
 */
#include "GlimCore/Model/TurnOutcome.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Model/EnumerationJson.hpp"
#include "GlimSystem/Json/JsonForms.hpp"

namespace glim {

nlohmann::ordered_json toJson(const TurnOutcome& value) {
    struct Writer {
        nlohmann::ordered_json operator()(const TurnOutcome::Completed&) const {
            return json::caseObject("completed");
        }
        nlohmann::ordered_json operator()(const TurnOutcome::Aborted&) const {
            return json::caseObject("aborted");
        }
        nlohmann::ordered_json operator()(const TurnOutcome::Failed& failed) const {
            return json::caseObject("failed", {{"_0", failed.reason}});
        }
    };
    // std::visit needs an overload for each alternative, so one added to the variant must be given
    // its JSON form here.
    return std::visit(Writer{}, value.value);
}

void fromJson(const nlohmann::json& json, TurnOutcome& value) {
    const auto [key, payload] = json::readCase(json, {"completed", "aborted", "failed"});
    if (key == "completed") {
        value.value = TurnOutcome::Completed{};
    } else if (key == "aborted") {
        value.value = TurnOutcome::Aborted{};
    } else {
        // The last branch takes whatever key is left, so a key added to the readCase list needs
        // its own branch before this one.
        value.value = TurnOutcome::Failed{casePayloadText(key, payload)};
    }
}

}  // namespace glim
