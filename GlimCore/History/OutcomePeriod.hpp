#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

namespace glim {

// The spans the answered history is summarised over.
enum class OutcomePeriod { today, week, month };

inline constexpr std::array<OutcomePeriod, 3> allOutcomePeriods = {OutcomePeriod::today, OutcomePeriod::week,
                                                                   OutcomePeriod::month};

std::string_view toString(OutcomePeriod period);
std::optional<OutcomePeriod> parseOutcomePeriod(std::string_view rawValue);

// Lower case, because it is shown inside a sentence: "today", "7 days", "30 days".
std::string_view label(OutcomePeriod period);

// The first instant of the period that ends at `now`: local midnight in `zone` for today, and
// exactly 7 or 30 days of seconds back otherwise, whatever the calendar does in between.
Date start(OutcomePeriod period, Date now, const TimeZone& zone);

}  // namespace glim
