#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// When the owner is reminded again of a request that waits: minutes after it was made.
struct ApprovalReminderPreferences {
    // The last minute allowed; its count of seconds still fits a signed 64-bit integer.
    static constexpr std::int64_t maximumMinute = 153722867280912929;

    bool enabled = true;
    std::vector<std::int64_t> minutes{2, 5, 15};

    // Non-empty, first above 0, strictly rising, last at most maximumMinute. An invalid list
    // switches reminders off; it is never corrected.
    bool hasValidMinutes() const;

    bool operator==(const ApprovalReminderPreferences&) const = default;
};

// Both keys are written. Reading gives an absent or null key its default; a value of the wrong
// type fails.
nlohmann::ordered_json toJson(const ApprovalReminderPreferences& preferences);
void fromJson(const nlohmann::json& json, ApprovalReminderPreferences& preferences);

}  // namespace glim
