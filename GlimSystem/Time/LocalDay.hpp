#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

namespace glim {

// The first instant of the local calendar day containing `date`. That is local midnight,
// or the end of the gap when the zone skips midnight, or the first of two midnights when
// clocks go back across it. Throws glim::Error for a date outside the calendar's range.
Date startOfLocalDay(Date date, const TimeZone& zone);

}  // namespace glim
