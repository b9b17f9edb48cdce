#pragma once

#include "GlimCore/History/OutcomeHistorySnapshot.hpp"
#include "GlimCore/History/OutcomePeriod.hpp"
#include "GlimCore/History/OutcomeSummary.hpp"

#include <optional>
#include <string>

namespace glim::app {

inline constexpr const char* answeredPeriodKey = "AnsweredHistory.period";

// The period stored under "AnsweredHistory.period"; a week when none or any other text is.
OutcomePeriod answeredPeriod(const std::optional<std::string>& stored);

// Whether the answered history has anything to show: a request that was not relinquished, or
// the reason the history could not be kept.
bool answeredHistoryShown(const OutcomeHistorySnapshot& history);

// "12 · median 1m 5s", with "—" before there are enough waits for a median.
std::string answeredSummaryText(const OutcomeSummary& summary);
// "7 days · medians appear from 10 completed outcomes".
std::string answeredSummaryTooltip(OutcomePeriod period);

}  // namespace glim::app
