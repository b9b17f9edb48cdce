/*
 * Converts an input answer to and from JSON, with both maps keyed by question id.
 */
#include "GlimCore/Model/InputAnswer.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const InputAnswer& answer) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["selections"] = json::encode(answer.selections);
    json["freeText"] = json::encode(answer.freeText);
    return json;
}

void fromJson(const nlohmann::json& json, InputAnswer& answer) {
    // The new answer is complete before it is assigned, so a missing or malformed key throws and
    // leaves the old answer in place.
    answer = InputAnswer{
        .selections = json::required<std::map<std::string, std::vector<std::string>>>(json, "selections"),
        .freeText = json::required<std::map<std::string, std::string>>(json, "freeText"),
    };
}

}  // namespace glim
