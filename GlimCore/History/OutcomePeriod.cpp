/*
 * Turns a period into its stored name, its display text and its starting instant. The name from
 * toString is also what parseOutcomePeriod matches against, so changing one changes what is
 * accepted.
 */
#include "GlimCore/History/OutcomePeriod.hpp"

#include "GlimSystem/Time/LocalDay.hpp"

namespace glim {
namespace {

constexpr double secondsInWeek = 604'800;
// Equal to OutcomeDocument::retentionSeconds, so the longest period reaches back exactly as far as
// the stored history does.
constexpr double secondsInMonth = 2'592'000;

}  // namespace

std::string_view toString(OutcomePeriod period) {
    switch (period) {
        case OutcomePeriod::today:
            return "today";
        case OutcomePeriod::week:
            return "week";
        case OutcomePeriod::month:
            return "month";
    }
    return "today";
}

std::optional<OutcomePeriod> parseOutcomePeriod(std::string_view rawValue) {
    for (OutcomePeriod period : allOutcomePeriods) {
        // The match is exact and case-sensitive: "week" is accepted, while the label "7 days"
        // gives nullopt.
        if (toString(period) == rawValue) return period;
    }
    return std::nullopt;
}

std::string_view label(OutcomePeriod period) {
    switch (period) {
        case OutcomePeriod::today:
            return "today";
        case OutcomePeriod::week:
            return "7 days";
        case OutcomePeriod::month:
            return "30 days";
    }
    return "today";
}

Date start(OutcomePeriod period, Date now, const TimeZone& zone) {
    switch (period) {
        case OutcomePeriod::today:
            return startOfLocalDay(now, zone);
        case OutcomePeriod::week:
            // With now at 1,000,000 the week starts at 395,200.
            return now.advanced(-secondsInWeek);
        case OutcomePeriod::month:
            return now.advanced(-secondsInMonth);
    }
    return now;
}

}  // namespace glim
