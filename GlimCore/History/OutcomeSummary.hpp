#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "GlimCore/History/CompletedRequest.hpp"
#include "GlimCore/History/OutcomePeriod.hpp"
#include "GlimCore/History/RequestOutcome.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

namespace glim {

// The answered history of one period.
struct OutcomeSummary {
    // Fewer completed requests than this give no median: a handful of waits says little.
    static constexpr std::size_t medianMinimum = 10;

    // Every record completed within the period, in the given order.
    std::vector<CompletedRequest> records{};
    // The records that did not end relinquished, in the same order.
    std::vector<CompletedRequest> completed{};
    // Median wait of `completed` in seconds.
    std::optional<double> median{};

    // The records completed from the period's start to `now`, both included; one completed
    // after `now` (a clock set back) is left out.
    static OutcomeSummary make(OutcomePeriod period, Date now, const TimeZone& zone,
                               const std::vector<CompletedRequest>& all);

    std::size_t count(RequestOutcome outcome) const;
    std::size_t completedCount() const { return completed.size(); }

    bool operator==(const OutcomeSummary&) const = default;
};

}  // namespace glim
