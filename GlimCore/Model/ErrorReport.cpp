/*
 * Converts an error report to and from a JSON object in which detail is the one key that may be
 * missing.
 */
#include "GlimCore/Model/ErrorReport.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const ErrorReport& value) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["summary"] = value.summary;
    json::setOptional(object, "detail", value.detail);
    object["inferred"] = value.inferred;
    return object;
}

void fromJson(const nlohmann::json& json, ErrorReport& value) {
    // The fields are replaced one at a time, so a failure at a later key leaves the earlier ones
    // already changed.
    value.summary = json::required<std::string>(json, "summary");
    value.detail = json::optional<std::string>(json, "detail");
    value.inferred = json::required<bool>(json, "inferred");
}

}  // namespace glim
