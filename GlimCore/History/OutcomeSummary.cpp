/*
 * Selects the records of one period and derives their figures. make filters the history once,
 * keeps the non-relinquished part separately, and takes the median from that part alone, while
 * count looks at every record of the period.
 */
#include "GlimCore/History/OutcomeSummary.hpp"

#include <algorithm>

namespace glim {
namespace {

std::optional<double> medianWait(const std::vector<CompletedRequest>& completed) {
    if (completed.size() < OutcomeSummary::medianMinimum) return std::nullopt;
    std::vector<double> waits;
    waits.reserve(completed.size());
    for (const CompletedRequest& request : completed) waits.push_back(request.wait());
    std::sort(waits.begin(), waits.end());
    // Ten waits average the sorted indexes 4 and 5; eleven take index 5. The minimum checked above
    // also keeps middle - 1 from running below zero.
    const std::size_t middle = waits.size() / 2;
    if (waits.size() % 2 == 1) return waits[middle];
    return (waits[middle - 1] + waits[middle]) / 2;
}

}  // namespace

OutcomeSummary OutcomeSummary::make(OutcomePeriod period, Date now, const TimeZone& zone,
                                    const std::vector<CompletedRequest>& all) {
    const Date from = start(period, now, zone);
    OutcomeSummary summary;
    for (const CompletedRequest& request : all) {
        if (request.completedAt < from || request.completedAt > now) continue;
        summary.records.push_back(request);
        if (request.isCompleted()) summary.completed.push_back(request);
    }
    // Must follow the loop, which fills completed.
    summary.median = medianWait(summary.completed);
    return summary;
}

std::size_t OutcomeSummary::count(RequestOutcome outcome) const {
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(),
                      [outcome](const auto& request) { return request.outcome == outcome; }));
}

}  // namespace glim
