/*
 * Stateless helpers that pick the period, decide whether the answered history appears, and word
 * its short summary and tooltip.
 */
#include "Tinyquarter/QueuePopover/AnsweredSummary.hpp"

#include "Tinyquarter/ActivityText/DurationText.hpp"

#include <algorithm>
#include <cctype>

namespace glim::app {

OutcomePeriod answeredPeriod(const std::optional<std::string>& stored) {
    if (!stored) return OutcomePeriod::week;
    return parseOutcomePeriod(*stored).value_or(OutcomePeriod::week);
}

// An error is enough by itself, even with no records. Without one, an empty history or one of
// relinquished records alone stays hidden.
bool answeredHistoryShown(const OutcomeHistorySnapshot& history) {
    return history.persistenceError ||
           std::any_of(history.records.begin(), history.records.end(), [](const CompletedRequest& record) {
               return record.outcome != RequestOutcome::relinquished;
           });
}

std::string answeredSummaryText(const OutcomeSummary& summary) {
    return std::to_string(summary.completedCount()) + " · median " +
           (summary.median ? waitDurationText(*summary.median) : "—");
}

std::string answeredSummaryTooltip(OutcomePeriod period) {
    std::string name(label(period));
    // Changes the first byte only; a name such as "7 days" stays as it is, because a digit has no
    // upper case.
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name + " · medians appear from " + std::to_string(OutcomeSummary::medianMinimum) +
           " completed outcomes";
}

}  // namespace glim::app
