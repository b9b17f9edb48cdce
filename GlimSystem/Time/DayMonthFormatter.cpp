/*
 * Writes a day and month, adding the year when the date falls in a different calendar year from
 * now. format settles the zone and locale first, asks one ICU calendar for both years, then passes
 * the chosen skeleton to formatWithSkeleton.
 */
#include "GlimSystem/Time/DayMonthFormatter.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/EnvironmentTimeLocale.hpp"
#include "GlimSystem/Time/SkeletonFormat.hpp"
#include "GlimSystem/Time/TimeZoneIcu.hpp"

#include <unicode/calendar.h>

#include <cmath>
#include <memory>
#include <utility>

namespace glim {

namespace {

constexpr const char* failure = "The date could not be written.";

// The year as the calendar counts it across eras, so that two eras' first years differ.
int32_t calendarYear(icu::Calendar& calendar, Date date) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(date.unixSeconds() * 1000.0, status);
    const int32_t year = calendar.get(UCAL_EXTENDED_YEAR, status);
    // ICU calls do nothing once status holds a failure, so one check covers both setTime and get.
    if (U_FAILURE(status)) throw Error(failure);
    return year;
}

}  // namespace

DayMonthFormatter::DayMonthFormatter(std::optional<std::string> locale, std::optional<TimeZone> zone)
    : locale_(std::move(locale)), zone_(std::move(zone)) {}

std::string DayMonthFormatter::format(Date date, Date now) const {
    if (!std::isfinite(date.secondsSinceReferenceDate) || !std::isfinite(now.secondsSinceReferenceDate))
        throw Error("A date cannot be written for a time that is not a finite number.");
    // Resolved once so that the year comparison and the written text use the same zone: 23:30 UTC
    // on 31 December is already the next year one hour further east.
    const TimeZone zone = zone_.value_or(TimeZone::current());
    const icu::Locale locale =
        icu::Locale::createCanonical(locale_.value_or(environmentTimeLocale()).c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(*zone.zone_->zone, locale, status));
    if (U_FAILURE(status) || !calendar) throw Error(failure);
    const bool sameYear = calendarYear(*calendar, date) == calendarYear(*calendar, now);
    return formatWithSkeleton(date, sameYear ? "dMMM" : "dMMMyyyy", locale, *zone.zone_->zone, failure);
}

}  // namespace glim
