#include "GlimHookTransport/Messages/JSONValue.hpp"

#include "GlimSystem/Json/DecodingError.hpp"

namespace glim::hooks {

nlohmann::ordered_json toJson(const JSONValue& value) {
    if (value.json.is_binary() || value.json.is_discarded()) return nullptr;
    return nlohmann::ordered_json(value.json);
}

void fromJson(const nlohmann::json& json, JSONValue& value) {
    if (json.is_binary() || json.is_discarded()) {
        value.json = nullptr;
    } else {
        value.json = json;
    }
}

JSONValue decodeJSONValue(const nlohmann::json& json) {
    JSONValue value;
    fromJson(json, value);
    return value;
}

nlohmann::ordered_json toJson(const JSONObject& object) {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    for (const auto& [key, member] : object) result[key] = toJson(member);
    return result;
}

JSONObject decodeJSONObject(const nlohmann::json& json) {
    if (!json.is_object()) throw DecodingError::typeMismatch("an object");
    JSONObject object;
    for (const auto& [key, member] : json.items()) {
        object.emplace(key, decodeJSONValue(member));
    }
    return object;
}

}  // namespace glim::hooks
