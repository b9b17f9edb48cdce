/*
 * Checks the short time of day written for a date, given a locale and a time zone. A table pairs
 * locales with zones and covers 12-hour and 24-hour styles, daylight saving and shifts past
 * midnight. The other tests cover the locale taken from the environment and the refusal of dates
 * that are not finite.
 */
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/TimeOfDayFormatter.hpp"
#include "GlimSystem/Time/TimeZone.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

namespace glim {
namespace {

using namespace std::chrono;

Date utc(int y, unsigned m, unsigned d, int hour, int minute) {
    // The calendar fields are read as UTC, so the date does not depend on the zone of the machine.
    return Date::fromSystemClock(sys_days(year(y) / month(m) / day(d)) + hours(hour) + minutes(minute));
}

TimeZone zone(const char* identifier) {
    // Throws when the name yields no zone, so a missing zone fails the test instead of being
    // replaced by another.
    return TimeZone::named(identifier).value();
}

struct TimeOfDayCase {
    const char* locale;
    const char* zone;
    Date date;
    const char* expected;
};

// ICU 72 puts a narrow no-break space (U+202F) between the time and the day period.
const TimeOfDayCase timeOfDayCases[] = {
    {"en_US", "UTC", utc(2026, 7, 1, 14, 5), "2:05\u202fPM"},
    {"en_US", "America/New_York", utc(2026, 7, 1, 14, 5), "10:05\u202fAM"},
    {"en_US", "America/New_York", utc(2026, 1, 1, 14, 5), "9:05\u202fAM"},
    {"en_GB", "Europe/London", utc(2026, 7, 1, 14, 5), "15:05"},
    {"de_DE", "Europe/Berlin", utc(2026, 7, 1, 14, 5), "16:05"},
    {"de_DE", "Europe/Berlin", utc(2026, 12, 31, 23, 30), "00:30"},
    {"de_DE.UTF-8", "Asia/Kolkata", utc(2026, 7, 1, 14, 5), "19:35"},
    {"fr_FR@euro", "Australia/Lord_Howe", utc(2026, 7, 1, 14, 5), "00:35"},
    {"ja_JP", "Asia/Tokyo", utc(2026, 7, 1, 14, 5), "23:05"},
    {"ko-KR", "Asia/Seoul", utc(2026, 7, 1, 3, 5), "오후 12:05"},
    // The C locale reads times on the 24-hour clock, as the C library does.
    {"C", "UTC", utc(2026, 7, 1, 0, 0), "00:00"},
    {"xx_YY", "UTC", utc(2026, 7, 1, 9, 7), "09:07"},
};

TEST(TimeOfDayFormatterTest, GivesTheShortTimeOfTheLocaleInTheZone) {
    // New York is four hours behind UTC in July and five in January, so 14:05 becomes 10:05 and
    // 9:05. Berlin is an hour ahead in December, which carries 23:30 to 00:30.
    for (const TimeOfDayCase& entry : timeOfDayCases) {
        const TimeOfDayFormatter formatter(entry.locale, zone(entry.zone));
        EXPECT_EQ(formatter.format(entry.date), entry.expected) << entry.locale << " in " << entry.zone;
    }
}

TEST(TimeOfDayFormatterTest, AnAbsentLocaleIsTheEnvironmentsTimeLocale) {
    testing::ScopedEnvironment environment;
    // Created before the variables are set, so the expectations hold only if each call looks the
    // locale up again.
    const TimeOfDayFormatter formatter(std::nullopt, zone("UTC"));
    const Date afternoon = utc(2026, 7, 1, 14, 5);

    // LC_ALL outranks LC_TIME, which outranks LANG. An empty LC_ALL counts as unset, so the last
    // case falls through to LANG and gives the German form.
    environment.unset("LC_ALL").set("LC_TIME", "de_DE.UTF-8").set("LANG", "en_US.UTF-8");
    EXPECT_EQ(formatter.format(afternoon), "14:05");
    environment.set("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(formatter.format(afternoon), "2:05\u202fPM");
    environment.set("LC_ALL", "").unset("LC_TIME").set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(formatter.format(afternoon), "14:05");
}

TEST(TimeOfDayFormatterTest, RefusesADateThatIsNotANumber) {
    const TimeOfDayFormatter formatter("en_US", zone("UTC"));
    EXPECT_THROW(formatter.format(Date{std::numeric_limits<double>::quiet_NaN()}), Error);
    EXPECT_THROW(formatter.format(Date{std::numeric_limits<double>::infinity()}), Error);
}

}  // namespace
}  // namespace glim
