/*
 * Converts usage readings and their limits to JSON and back; the key strings in each toJson and
 * fromJson pair must stay the same, or a written reading no longer decodes.
 */
#include "GlimCore/Usage/UsageSnapshot.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const UsageLimit& limit) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = limit.id;
    object["label"] = limit.label;
    object["usedPercent"] = json::encode(limit.usedPercent);
    json::setOptional(object, "resetsAt", limit.resetsAt);
    return object;
}

void fromJson(const nlohmann::json& json, UsageLimit& limit) {
    limit.id = json::required<std::string>(json, "id");
    limit.label = json::required<std::string>(json, "label");
    // Taken without a range check, so 130 stays 130 and nothing here clamps it to 100.
    limit.usedPercent = json::required<double>(json, "usedPercent");
    limit.resetsAt = json::optional<Date>(json, "resetsAt");
}

nlohmann::ordered_json toJson(const UsageSnapshot& snapshot) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["harness"] = toJson(snapshot.harness);
    object["limits"] = json::encode(snapshot.limits);
    object["updatedAt"] = json::encode(snapshot.updatedAt);
    return object;
}

void fromJson(const nlohmann::json& json, UsageSnapshot& snapshot) {
    snapshot.harness = json::required<HarnessID>(json, "harness");
    // The key must be there even when the list is empty: no limits is a valid reading, a missing
    // list is not.
    snapshot.limits = json::required<std::vector<UsageLimit>>(json, "limits");
    snapshot.updatedAt = json::required<Date>(json, "updatedAt");
}

}  // namespace glim
