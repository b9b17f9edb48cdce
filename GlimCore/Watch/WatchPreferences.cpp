#include "GlimCore/Watch/WatchPreferences.hpp"

#include <vector>

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const WatchPreferences& preferences) {
    nlohmann::ordered_json disabled = nlohmann::ordered_json::array();
    for (const std::string& harness : preferences.disabledWatchers) disabled.push_back(harness);
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["enabled"] = preferences.enabled;
    object["callsPerSession"] = preferences.callsPerSession;
    object["callsPerDay"] = preferences.callsPerDay;
    object["allowsSameHarness"] = preferences.allowsSameHarness;
    object["disabledWatchers"] = std::move(disabled);
    object["letterModels"] = json::encode(preferences.letterModels);
    return object;
}

void fromJson(const nlohmann::json& json, WatchPreferences& preferences) {
    const WatchPreferences defaults;
    preferences.enabled = json::optional<bool>(json, "enabled").value_or(defaults.enabled);
    preferences.callsPerSession =
        json::optional<std::int64_t>(json, "callsPerSession").value_or(defaults.callsPerSession);
    preferences.callsPerDay =
        json::optional<std::int64_t>(json, "callsPerDay").value_or(defaults.callsPerDay);
    preferences.allowsSameHarness =
        json::optional<bool>(json, "allowsSameHarness").value_or(defaults.allowsSameHarness);
    const auto disabled = json::optional<std::vector<std::string>>(json, "disabledWatchers");
    preferences.disabledWatchers =
        disabled ? std::set<std::string>(disabled->begin(), disabled->end()) : defaults.disabledWatchers;
    preferences.letterModels = json::optional<std::map<std::string, std::string>>(json, "letterModels")
                                   .value_or(defaults.letterModels);
}

}  // namespace glim
