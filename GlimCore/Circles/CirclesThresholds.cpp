/*
 * Range-checks the limits that decide when a turn goes in circles and converts them to and from
 * JSON; reading stores the numbers unchecked, so out-of-range values stay visible to isValid()
 * until validated() replaces them.
 */
#include "GlimCore/Circles/CirclesThresholds.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

bool CirclesThresholds::isValid() const {
    const auto within = [](std::int64_t value, std::int64_t lowest, std::int64_t highest) {
        return value >= lowest && value <= highest;
    };
    // The upper bound of 300 equals CirclesTurn::completedLimit: a turn keeps no more calls than
    // that, so a higher count could never be reached.
    return within(failedRuns, 2, 300) && within(repeatedCalls, 2, 300) &&
           within(minutesWithoutFiles, 1, 1440);
}

CirclesThresholds CirclesThresholds::validated() const {
    return isValid() ? *this : CirclesThresholds{};
}

nlohmann::ordered_json toJson(const CirclesThresholds& thresholds) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["failedRuns"] = thresholds.failedRuns;
    object["repeatedCalls"] = thresholds.repeatedCalls;
    object["minutesWithoutFiles"] = thresholds.minutesWithoutFiles;
    return object;
}

void fromJson(const nlohmann::json& json, CirclesThresholds& thresholds) {
    thresholds.failedRuns = json::required<std::int64_t>(json, "failedRuns");
    thresholds.repeatedCalls = json::required<std::int64_t>(json, "repeatedCalls");
    thresholds.minutesWithoutFiles = json::required<std::int64_t>(json, "minutesWithoutFiles");
}

}  // namespace glim
