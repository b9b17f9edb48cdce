#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// When a turn counts as going in circles: the same command failing, the same call repeated, or
// tools running without naming a file.
struct CirclesThresholds {
    std::int64_t failedRuns = 6;
    std::int64_t repeatedCalls = 8;
    std::int64_t minutesWithoutFiles = 30;

    // failedRuns and repeatedCalls 2…300, minutesWithoutFiles 1…1440, inclusive.
    bool isValid() const;
    // These thresholds when valid; otherwise all three defaults, since one bad value resets all.
    CirclesThresholds validated() const;

    bool operator==(const CirclesThresholds&) const = default;
};

// All three keys are written and required.
nlohmann::ordered_json toJson(const CirclesThresholds& thresholds);
void fromJson(const nlohmann::json& json, CirclesThresholds& thresholds);

}  // namespace glim
