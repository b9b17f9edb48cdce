#include "GlimSystem/Json/JsonForms.hpp"

namespace glim::json {

nlohmann::ordered_json rawValueObject(std::string_view rawValue) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["rawValue"] = rawValue;
    return object;
}

nlohmann::ordered_json caseObject(std::string_view key, nlohmann::ordered_json payload) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object[std::string(key)] = std::move(payload);
    return object;
}

}  // namespace glim::json
