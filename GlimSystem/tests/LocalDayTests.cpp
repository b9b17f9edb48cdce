/*
 * Checks that startOfLocalDay finds the instant at which the local calendar day around a date
 * began, and that TimeZone gives the offsets and names this depends on. The cases are tables of
 * UTC instants, chosen around clock changes where a day is not 24 hours long or does not begin at
 * 00:00. Further tests cover dates too extreme for a calendar, unknown zone names and the TZ
 * variable.
 */
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/LocalDay.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace glim {
namespace {

using namespace std::chrono;

// Reads its fields as UTC, so local midnight appears as the zone's offset: 04:00 here is 00:00 in
// New York in summer, at UTC-4.
Date utc(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
    const sys_days midnight = year(y) / month(m) / day(d);
    return Date::fromSystemClock(midnight + hours(hour) + minutes(minute));
}

// Both dates are UTC instants; the zone only decides which local day `date` falls in. In New York,
// 1 June 04:00 UTC is 00:00 local time and starts its own day, while one second earlier still
// belongs to 31 May, which began on 31 May at 04:00 UTC.
struct LocalDayCase {
    const char* what;
    const char* zone;
    Date date;
    Date expectedStart;
};

// Transition instants checked against the ICU data shipped here (tz 2022e).
const LocalDayCase localDayCases[] = {
    {"UTC midday", "UTC", utc(2024, 6, 1, 12), utc(2024, 6, 1)},
    {"exact midnight is its own start", "America/New_York", utc(2024, 6, 1, 4), utc(2024, 6, 1, 4)},
    {"one second before midnight", "America/New_York", utc(2024, 6, 1, 3, 59).advanced(59),
     utc(2024, 5, 31, 4)},
    {"New York DST start, before the gap", "America/New_York", utc(2024, 3, 10, 6, 30), utc(2024, 3, 10, 5)},
    {"New York DST start, after the gap", "America/New_York", utc(2024, 3, 11, 3, 59), utc(2024, 3, 10, 5)},
    {"New York day after DST start", "America/New_York", utc(2024, 3, 11, 4), utc(2024, 3, 11, 4)},
    {"New York DST end, first 01:30", "America/New_York", utc(2024, 11, 3, 5, 30), utc(2024, 11, 3, 4)},
    {"New York DST end, second 01:30", "America/New_York", utc(2024, 11, 3, 6, 30), utc(2024, 11, 3, 4)},
    {"New York DST end, late evening", "America/New_York", utc(2024, 11, 4, 4, 59), utc(2024, 11, 3, 4)},
    // Havana springs from 00:00 straight to 01:00, so that day starts at 01:00 CDT.
    {"Havana skipped midnight", "America/Havana", utc(2024, 3, 10, 12), utc(2024, 3, 10, 5)},
    {"Havana day before skipped midnight", "America/Havana", utc(2024, 3, 10, 4, 59), utc(2024, 3, 9, 5)},
    // Havana falls back from 01:00 CDT to 00:00 CST: midnight happens twice, the first counts.
    {"Havana repeated midnight, first pass", "America/Havana", utc(2024, 11, 3, 4, 30), utc(2024, 11, 3, 4)},
    {"Havana repeated midnight, second pass", "America/Havana", utc(2024, 11, 3, 5, 30), utc(2024, 11, 3, 4)},
    {"Santiago skipped midnight", "America/Santiago", utc(2024, 9, 8, 15), utc(2024, 9, 8, 4)},
    // Santiago falls back at midnight to 23:00, so 7 April starts at 00:00 -04.
    {"Santiago fall back into the previous day", "America/Santiago", utc(2024, 4, 7, 3, 30),
     utc(2024, 4, 6, 3)},
    {"Santiago day after fall back", "America/Santiago", utc(2024, 4, 7, 12), utc(2024, 4, 7, 4)},
    // Samoa skipped 30 December 2011 entirely, jumping from 29 December to 31 December.
    {"Apia after the skipped day", "Pacific/Apia", utc(2011, 12, 30, 12), utc(2011, 12, 30, 10)},
    {"Apia before the skipped day", "Pacific/Apia", utc(2011, 12, 30, 9), utc(2011, 12, 29, 10)},
    {"New York far future", "America/New_York", utc(2200, 7, 1, 12), utc(2200, 7, 1, 4)},
    {"New York before 1970", "America/New_York", utc(1950, 1, 15, 12), utc(1950, 1, 15, 5)},
    {"Kolkata half-hour offset, already the next day", "Asia/Kolkata", utc(2024, 1, 15, 20),
     utc(2024, 1, 15, 18, 30)},
};

TEST(LocalDay, StartOfLocalDayAcrossOffsetChanges) {
    for (const auto& c : localDayCases) {
        const auto zone = TimeZone::named(c.zone);
        ASSERT_TRUE(zone) << c.zone;
        // Subtracting the local clock time from the date is not enough. In Santiago, 7 April 03:30
        // UTC is the second 23:30 of 6 April, now at UTC-4; taking 23:30 off gives 04:00 UTC, but
        // that day began at 03:00 UTC, when the offset was still UTC-3.
        const Date start = startOfLocalDay(c.date, *zone);
        EXPECT_EQ(start, c.expectedStart)
            << c.what << ": off by " << start.secondsSince(c.expectedStart) << " s";
    }
}

// Santiago's 6 April, for example, runs from 03:00 UTC to 04:00 UTC the next day, which is 25
// hours.
TEST(LocalDay, DaysAroundTransitionsHaveTheirRealLength) {
    const struct {
        const char* zone;
        Date midday;
        double hours;
    } cases[] = {
        {"America/New_York", utc(2024, 3, 10, 16), 23}, {"America/New_York", utc(2024, 11, 3, 17), 25},
        {"America/Havana", utc(2024, 3, 10, 16), 23},   {"America/Santiago", utc(2024, 4, 6, 16), 25},
        {"America/Santiago", utc(2024, 9, 8, 16), 23},  {"Europe/Berlin", utc(2024, 7, 1, 10), 24},
    };
    for (const auto& c : cases) {
        const auto zone = TimeZone::named(c.zone);
        ASSERT_TRUE(zone);
        const Date start = startOfLocalDay(c.midday, *zone);
        // One second past the expected length must lie in the next day. If the day were really
        // longer, this would find the same start again and the difference would be 0.
        const Date nextStart = startOfLocalDay(start.advanced(c.hours * 3600 + 1), *zone);
        EXPECT_EQ(nextStart.secondsSince(start), c.hours * 3600) << c.zone << " " << c.midday.unixSeconds();
    }
}

TEST(LocalDay, RejectsDatesOutsideTheCalendar) {
    const auto zone = TimeZone::named("America/New_York");
    ASSERT_TRUE(zone);
    // Finite values can be out of range too: 1e15 seconds is over 30 million years.
    for (const double seconds :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), 1e300, -1e300, 1e15, -1e15}) {
        EXPECT_THROW(startOfLocalDay(Date{seconds}, *zone), Error) << seconds;
    }
    EXPECT_THROW(zone->secondsFromGMT(Date{std::numeric_limits<double>::quiet_NaN()}), Error);
}

TEST(TimeZone, NamedKnowsIanaIdentifiersAndRejectsOthers) {
    const auto newYork = TimeZone::named("America/New_York");
    ASSERT_TRUE(newYork);
    EXPECT_EQ(newYork->identifier(), "America/New_York");
    EXPECT_EQ(newYork->secondsFromGMT(utc(2024, 1, 15)), -5 * 3600);
    EXPECT_EQ(newYork->secondsFromGMT(utc(2024, 7, 15)), -4 * 3600);
    EXPECT_EQ(TimeZone::named("Asia/Kolkata")->secondsFromGMT(utc(2024, 1, 15)), 5.5 * 3600);

    // Names must match in case and as a whole. The five-byte "UTC\0x" would pass as "UTC" if the
    // lookup stopped at the zero byte, and "Etc/Unknown" is the name ICU gives to a zone it does
    // not know.
    for (const std::string& bad :
         std::vector<std::string>{"", "Not/AZone", "america/new_york", "Etc/Unknown",
                                  std::string("UTC\0x", 5), std::string("\xff\xfe", 2)}) {
        EXPECT_FALSE(TimeZone::named(bad)) << bad;
    }
}

TEST(TimeZone, CurrentFollowsTheTZVariable) {
    const char* saved = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ASSERT_EQ(setenv("TZ", "America/Havana", 1), 0);
    const TimeZone zone = TimeZone::current();
    // Put back before the checks, so that a failing one cannot leave the changed zone to later
    // tests. A variable that was unset is removed again, not set to an empty value.
    if (previous)
        setenv("TZ", previous->c_str(), 1);
    else
        unsetenv("TZ");
    EXPECT_EQ(zone.identifier(), "America/Havana");
    // Whatever zone the machine itself uses must also resolve to a known one.
    EXPECT_NE(TimeZone::current().identifier(), "Etc/Unknown");
}

}  // namespace
}  // namespace glim
