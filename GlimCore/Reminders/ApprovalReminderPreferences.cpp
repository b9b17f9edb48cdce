#include "GlimCore/Reminders/ApprovalReminderPreferences.hpp"

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

bool ApprovalReminderPreferences::hasValidMinutes() const {
    if (minutes.empty() || minutes.front() <= 0 || minutes.back() > maximumMinute) return false;
    return std::adjacent_find(minutes.begin(), minutes.end(), std::greater_equal<>{}) == minutes.end();
}

nlohmann::ordered_json toJson(const ApprovalReminderPreferences& preferences) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["enabled"] = preferences.enabled;
    object["minutes"] = json::encode(preferences.minutes);
    return object;
}

void fromJson(const nlohmann::json& json, ApprovalReminderPreferences& preferences) {
    const ApprovalReminderPreferences defaults;
    preferences.enabled = json::optional<bool>(json, "enabled").value_or(defaults.enabled);
    preferences.minutes =
        json::optional<std::vector<std::int64_t>>(json, "minutes").value_or(defaults.minutes);
}

}  // namespace glim
