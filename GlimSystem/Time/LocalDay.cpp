#include "GlimSystem/Time/LocalDay.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/TimeZoneIcu.hpp"

#include <unicode/gregocal.h>

#include <cmath>

namespace glim {

Date startOfLocalDay(Date date, const TimeZone& zone) {
    if (!std::isfinite(date.secondsSinceReferenceDate))
        throw Error("The start of the day cannot be found for a date that is not a finite number.");
    UErrorCode status = U_ZERO_ERROR;
    // Calendars are not thread-safe, so each call builds its own around the shared zone.
    icu::GregorianCalendar calendar(*zone.zone_->zone, status);
    if (U_FAILURE(status)) throw Error("The calendar for the time zone could not be set up.");
    // A skipped midnight resolves to the end of the gap, a repeated one to its first pass.
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar.setTime(date.unixSeconds() * 1000.0, status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    const UDate milliseconds = calendar.getTime(status);
    const Date start = Date::fromUnixSeconds(milliseconds / 1000.0);
    // ICU pins dates beyond its range to the range's end instead of failing, which shows as
    // a "start" nowhere near the date; no real day is longer than two.
    constexpr double longestDay = 2 * 86400;
    if (U_FAILURE(status) || start > date || date.secondsSince(start) > longestDay)
        throw Error("The start of the day cannot be found for a date this far from the present.");
    return start;
}

}  // namespace glim
