/*
 * Writes and reads a decision as an object with one case key, where only a denial carries a
 * payload.
 */
#include "GlimCore/Model/ApprovalDecision.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonForms.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const ApprovalDecision& decision) {
    if (const auto* deny = std::get_if<ApprovalDecision::Deny>(&decision.value)) {
        return json::caseObject("deny", {{"reason", deny->reason}});
    }
    return json::caseObject("approve");
}

void fromJson(const nlohmann::json& json, ApprovalDecision& decision) {
    const auto [key, payload] = json::readCase(json, {"approve", "deny"});
    if (key == "approve") {
        decision = {ApprovalDecision::Approve{}};
        return;
    }
    // Any key but "approve" is read as a denial from here on, so a new case needs a branch as well
    // as a name in the list. A failure leaves the decision as it was.
    try {
        decision = {ApprovalDecision::Deny{json::required<std::string>(payload, "reason")}};
    } catch (const DecodingError& error) {
        throw error.within(key);
    }
}

}  // namespace glim
