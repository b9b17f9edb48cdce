#pragma once

#include "GlimAdapterClaudeCode/Recovery/RecoveryObservation.hpp"
#include "GlimCore/Usage/UsageSnapshot.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <optional>
#include <string>
#include <vector>

// When a session stopped by a usage limit may be continued: from Claude Code's cached usage, else
// from the reset its error text stated, else a cap from the period of the limits that failed.
namespace glim::claude::ResetEstimate {

// The cached usage is trusted only when updated no more than this before the failure.
inline constexpr double usageFreshness = 1800;
// Added to every reset taken from the usage file or the error text.
inline constexpr double resetMargin = 60;
inline constexpr double fiveHourCap = 18660;
inline constexpr double longCap = 608460;

// From Claude Code's cached `usage`: the latest reset of the saturated limits, and unless
// `saturatedOnly`, of the limits the failure named, plus the margin.
std::optional<Date> usageReset(const RecoveryObservation& observation,
                               const std::optional<UsageSnapshot>& usage, bool saturatedOnly);
// The usage reset (saturated only when `usageOnly`); else, unless `usageOnly`, the latest stated
// reset of the named limits plus the margin when every one of them stated one.
std::optional<Date> reportedReset(const RecoveryObservation& observation,
                                  const std::optional<UsageSnapshot>& usage, bool usageOnly);
// The failure time plus 5 h 11 min for exactly {"5h"}, else plus 7 days 1 h 1 min.
std::optional<Date> resetCap(const RecoveryObservation& observation);

std::optional<Date> latestDate(const std::vector<Date>& dates);

}  // namespace glim::claude::ResetEstimate
