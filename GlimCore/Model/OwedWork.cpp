/*
 * Converts an agent's owed work to and from a JSON object with two keys; both are written even
 * when nothing is owed, because reading requires both and does not treat a missing one as empty.
 */
#include "GlimCore/Model/OwedWork.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const OwedWork& owed) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["deniedOperations"] = json::encode(owed.deniedOperations);
    object["declinedQuestions"] = owed.declinedQuestions;
    return object;
}

void fromJson(const nlohmann::json& json, OwedWork& owed) {
    owed.deniedOperations = json::required<std::vector<std::string>>(json, "deniedOperations");
    owed.declinedQuestions = json::required<std::int64_t>(json, "declinedQuestions");
}

}  // namespace glim
