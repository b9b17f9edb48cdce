/*
 * Stores an identifier under a key that names its kind, since the text alone cannot tell an
 * approval from a question. Writing and reading use the same two keys, and both must stay in step
 * with the variant's alternatives.
 */
#include "GlimCore/Model/PendingRequestID.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonForms.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

const std::string& PendingRequestID::description() const {
    return std::visit([](const auto& id) -> const std::string& { return id.rawValue; }, value);
}

nlohmann::ordered_json toJson(const PendingRequestID& id) {
    if (const auto* approval = std::get_if<ApprovalID>(&id.value)) {
        return json::caseObject("approval", {{"_0", toJson(*approval)}});
    }
    return json::caseObject("input", {{"_0", toJson(std::get<InputRequestID>(id.value))}});
}

void fromJson(const nlohmann::json& json, PendingRequestID& id) {
    const auto [key, payload] = json::readCase(json, {"approval", "input"});
    try {
        if (key == "approval") {
            id = {json::required<ApprovalID>(payload, "_0")};
        } else {
            id = {json::required<InputRequestID>(payload, "_0")};
        }
    } catch (const DecodingError& error) {
        // The case key is added to the error on its way out, so that it tells under which kind the
        // payload failed to decode.
        throw error.within(key);
    }
}

}  // namespace glim
