/*
 * Writes and reads owed work as a JSON object with two keys. Reading builds a complete value
 * before assigning it, so a read that throws leaves the target as it was.
 */
#include "GlimCore/Agent/OwedWork.hpp"

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const OwedWork& owed) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["deniedOperations"] = json::encode(owed.deniedOperations);
    json["declinedQuestions"] = owed.declinedQuestions;
    return json;
}

void fromJson(const nlohmann::json& json, OwedWork& owed) {
    owed = OwedWork{
        .deniedOperations = json::required<std::vector<std::string>>(json, "deniedOperations"),
        .declinedQuestions = json::required<std::int64_t>(json, "declinedQuestions"),
    };
}

}  // namespace glim
