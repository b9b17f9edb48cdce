/*
 * Checks how a date is written against a fixed present moment, so the results do not depend on the
 * clock. The year is added when the date and that moment fall in different years as seen in the
 * formatter's zone. Non-finite values must be refused in either argument.
 */
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/DayMonthFormatter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace glim {
namespace {

// Unwraps the lookup at once, so tests must name zones that named() finds.
TimeZone zone(const char* identifier) {
    return TimeZone::named(identifier).value();
}

// 2026-01-05 10:00 UTC.
const Date now = Date::fromUnixSeconds(1767607200);

TEST(DayMonthFormatterTest, AddsTheYearOnlyOutsideNowsYearInTheZone) {
    struct Case {
        const char* name;
        const char* locale;
        const char* zone;
        double date;
        std::string text;
    };
    // The dates are offsets from now: 30 days before 5 January is 6 December 2025, and 400 days
    // after it is 9 February 2027, so a later year is spelled out just like an earlier one.
    const Case cases[] = {
        {"this year, day first", "en_GB.UTF-8", "UTC", 1767607200 - 3 * 86400, "2 Jan"},
        {"this year, month first", "en_US.UTF-8", "UTC", 1767607200 - 3 * 86400, "Jan 2"},
        {"last year", "en_GB.UTF-8", "UTC", 1767607200 - 30 * 86400, "6 Dec 2025"},
        {"last year, month first", "en_US.UTF-8", "UTC", 1767607200 - 30 * 86400, "Dec 6, 2025"},
        {"another language", "de_DE.UTF-8", "UTC", 1767607200 - 30 * 86400, "6. Dez. 2025"},
        // 2025-12-31 23:30 UTC is already New Year's Day in Tokyo.
        {"new year in the zone", "en_GB.UTF-8", "Asia/Tokyo", 1767223800, "1 Jan"},
        {"old year in UTC", "en_GB.UTF-8", "UTC", 1767223800, "31 Dec 2025"},
        {"a later year", "en_GB.UTF-8", "UTC", 1767607200 + 400 * 86400, "9 Feb 2027"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayMonthFormatter(c.locale, zone(c.zone)).format(Date::fromUnixSeconds(c.date), now),
                  c.text)
            << c.name;
}

TEST(DayMonthFormatterTest, RefusesADateThatIsNotANumber) {
    const DayMonthFormatter formatter("en_GB", zone("UTC"));
    EXPECT_THROW(formatter.format(Date{std::numeric_limits<double>::quiet_NaN()}, now), Error);
    EXPECT_THROW(formatter.format(now, Date{std::numeric_limits<double>::infinity()}), Error);
}

}  // namespace
}  // namespace glim
