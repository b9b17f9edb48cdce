#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// What a working agent is doing, as the office draws it. The raw values are the case names.
enum class Activity { typing, reading, carrying, instrumenting, conferring, thinking, unclassified };

inline constexpr std::array<Activity, 7> allActivities = {
    Activity::typing,     Activity::reading,  Activity::carrying,    Activity::instrumenting,
    Activity::conferring, Activity::thinking, Activity::unclassified};

std::string_view toString(Activity activity);
std::optional<Activity> parseActivity(std::string_view rawValue);

// The raw value as a JSON string.
nlohmann::ordered_json toJson(Activity activity);
void fromJson(const nlohmann::json& json, Activity& activity);

}  // namespace glim
