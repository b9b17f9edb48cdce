#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// One usage limit of a harness account: a share of a plan per window or per model.
struct UsageLimit {
    std::string id{};  // chosen by the adapter, one per window or model limit
    std::string label{};
    double usedPercent = 0;  // normally 0 to 100, not clamped
    std::optional<Date> resetsAt{};

    bool operator==(const UsageLimit&) const = default;
};

// One harness's usage limits as its adapter read them. Equality includes updatedAt, which is how
// the store tells a fresh reading from a repeated one.
struct UsageSnapshot {
    HarnessID harness{};
    std::vector<UsageLimit> limits{};  // in the adapter's order
    Date updatedAt{};

    bool operator==(const UsageSnapshot&) const = default;
};

nlohmann::ordered_json toJson(const UsageLimit& limit);
void fromJson(const nlohmann::json& json, UsageLimit& limit);
nlohmann::ordered_json toJson(const UsageSnapshot& snapshot);
void fromJson(const nlohmann::json& json, UsageSnapshot& snapshot);

}  // namespace glim
