/*
 * Maps each alternative of ToolOutcome to a JSON object keyed by its case name, and back. Only a
 * failure carries a payload, its output text under "_0".
 */
#include "GlimCore/Model/ToolOutcome.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Model/EnumerationJson.hpp"
#include "GlimSystem/Json/JsonForms.hpp"

namespace glim {

nlohmann::ordered_json toJson(const ToolOutcome& value) {
    struct Writer {
        nlohmann::ordered_json operator()(const ToolOutcome::Succeeded&) const {
            return json::caseObject("succeeded");
        }
        nlohmann::ordered_json operator()(const ToolOutcome::Failed& failed) const {
            return json::caseObject("failed", {{"_0", failed.output}});
        }
        nlohmann::ordered_json operator()(const ToolOutcome::Cancelled&) const {
            return json::caseObject("cancelled");
        }
    };
    // Writer has one overload per alternative, so a new alternative does not compile until it has
    // its own.
    return std::visit(Writer{}, value.value);
}

void fromJson(const nlohmann::json& json, ToolOutcome& value) {
    const auto [key, payload] = json::readCase(json, {"succeeded", "failed", "cancelled"});
    if (key == "succeeded") {
        value.value = ToolOutcome::Succeeded{};
    } else if (key == "failed") {
        value.value = ToolOutcome::Failed{casePayloadText(key, payload)};
    } else {
        // Relies on readCase returning one of the keys listed above; a key added there without a
        // branch would become Cancelled.
        value.value = ToolOutcome::Cancelled{};
    }
}

}  // namespace glim
