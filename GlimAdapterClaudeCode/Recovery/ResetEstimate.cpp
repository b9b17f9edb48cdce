/*
 * Each source gives either a date or nothing, where nothing means that it cannot answer.
 * reportedReset asks usageReset first and turns to the resets stated in the error text only when
 * the cached usage gives none, while resetCap stands apart and needs just the failure time and the
 * limit labels. The functions keep no state.
 */
#include "GlimAdapterClaudeCode/Recovery/ResetEstimate.hpp"

#include <algorithm>

namespace glim::claude::ResetEstimate {
namespace {

constexpr double saturation = 100;

}  // namespace

std::optional<Date> latestDate(const std::vector<Date>& dates) {
    if (dates.empty()) return std::nullopt;
    return *std::max_element(dates.begin(), dates.end());
}

std::optional<Date> usageReset(const RecoveryObservation& observation,
                               const std::optional<UsageSnapshot>& usage, bool saturatedOnly) {
    if (!observation.failureAt || observation.limits.empty()) return std::nullopt;
    // For a failure at 10:00 a snapshot from 9:30 still counts and one from 9:29 does not.
    // Snapshots newer than the failure pass too.
    if (!usage || usage->updatedAt < observation.failureAt->advanced(-usageFreshness)) return std::nullopt;

    std::vector<Date> named;
    // One named limit that is missing, has no reset or resets by the failure time voids the whole
    // estimate, even when saturatedOnly later leaves these dates out.
    for (const std::string& label : observation.limits) {
        const auto found = std::find_if(usage->limits.begin(), usage->limits.end(),
                                        [&](const UsageLimit& limit) { return limit.label == label; });
        if (found == usage->limits.end() || !found->resetsAt) return std::nullopt;
        if (*found->resetsAt <= *observation.failureAt) return std::nullopt;
        named.push_back(*found->resetsAt);
    }
    std::vector<Date> candidates;
    // A full limit counts even if the failure did not name it, so the latest date may belong to
    // another limit.
    for (const UsageLimit& limit : usage->limits)
        if (limit.usedPercent >= saturation && limit.resetsAt) candidates.push_back(*limit.resetsAt);
    if (!saturatedOnly) candidates.insert(candidates.end(), named.begin(), named.end());
    const std::optional<Date> latest = latestDate(candidates);
    return latest ? std::optional<Date>(latest->advanced(resetMargin)) : std::nullopt;
}

std::optional<Date> reportedReset(const RecoveryObservation& observation,
                                  const std::optional<UsageSnapshot>& usage, bool usageOnly) {
    if (const std::optional<Date> reset = usageReset(observation, usage, usageOnly)) return reset;
    if (usageOnly || observation.limits.empty()) return std::nullopt;
    std::vector<Date> stated;
    for (const std::string& label : observation.limits) {
        const auto found = observation.statedResets.find(label);
        if (found == observation.statedResets.end()) return std::nullopt;
        stated.push_back(found->second);
    }
    // The limits are not empty here and each one added a date, so latestDate has a value to
    // dereference.
    return latestDate(stated)->advanced(resetMargin);
}

std::optional<Date> resetCap(const RecoveryObservation& observation) {
    if (!observation.failureAt || observation.limits.empty()) return std::nullopt;
    // The set must hold "5h" and nothing else; {"5h"} with a second label gets the long cap.
    const bool fiveHourOnly = observation.limits == std::set<std::string>{"5h"};
    return observation.failureAt->advanced(fiveHourOnly ? fiveHourCap : longCap);
}

}  // namespace glim::claude::ResetEstimate
