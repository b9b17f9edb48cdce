#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/DateTimeFormatter.hpp"
#include "GlimSystem/Time/TimeZone.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <limits>
#include <string>

namespace glim {
namespace {

using namespace std::chrono;
using DateStyle = DateTimeFormatter::DateStyle;
using TimeStyle = DateTimeFormatter::TimeStyle;

Date utc(int y, unsigned m, unsigned d, int hour, int minute, int second = 0) {
    return Date::fromSystemClock(sys_days(year(y) / month(m) / day(d)) + hours(hour) + minutes(minute) +
                                 seconds(second));
}

TimeZone zone(const char* identifier) {
    return TimeZone::named(identifier).value();
}

struct StyleCase {
    DateStyle date;
    TimeStyle time;
    const char* locale;
    const char* zone;
    const char* expected;
};

// ICU 72 puts a narrow no-break space (U+202F) between the time and the day period.
const StyleCase styleCases[] = {
    {DateStyle::none, TimeStyle::shortTime, "en_US", "UTC", "2:05\u202fPM"},
    {DateStyle::none, TimeStyle::shortTime, "de_DE", "Europe/Berlin", "15:05"},
    {DateStyle::shortDate, TimeStyle::shortTime, "en_US", "UTC", "1/5/27, 2:05\u202fPM"},
    {DateStyle::shortDate, TimeStyle::shortTime, "de_DE.UTF-8", "Europe/Berlin", "05.01.27, 15:05"},
    {DateStyle::abbreviated, TimeStyle::medium, "en_US", "UTC", "Jan 5, 2027, 2:05:09\u202fPM"},
    {DateStyle::abbreviated, TimeStyle::medium, "en_GB", "Asia/Kolkata", "5 Jan 2027, 19:35:09"},
    {DateStyle::shortDate, TimeStyle::none, "en_US", "Pacific/Kiritimati", "1/6/27"},
};

TEST(DateTimeFormatter, WritesEachStyleInTheLocaleAndZoneGiven) {
    const Date date = utc(2027, 1, 5, 14, 5, 9);
    for (const StyleCase& c : styleCases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.zone);
        EXPECT_EQ(DateTimeFormatter(c.date, c.time, c.locale, zone(c.zone)).format(date), c.expected);
    }
}

// The ICU formatters are kept between calls; each locale, style and zone still gets its own.
TEST(DateTimeFormatter, KeepsEveryLocaleStyleAndZoneApartAcrossCalls) {
    const Date date = utc(2027, 1, 5, 14, 5, 9);
    for (int pass = 0; pass < 2; ++pass) {
        for (auto c = std::rbegin(styleCases); c != std::rend(styleCases); ++c)
            EXPECT_EQ(DateTimeFormatter(c->date, c->time, c->locale, zone(c->zone)).format(date),
                      c->expected);
        // More zones than are kept at once.
        for (int hours = 0; hours <= 14; ++hours) {
            const std::string name = hours == 0 ? "Etc/GMT" : "Etc/GMT-" + std::to_string(hours);
            const std::string expected = fmt::format("{:02}:05", (14 + hours) % 24);
            EXPECT_EQ(DateTimeFormatter(DateStyle::none, TimeStyle::shortTime, "de_DE", zone(name.c_str()))
                          .format(date),
                      expected)
                << name;
        }
    }
}

TEST(DateTimeFormatter, ReadsTheLocaleFromTheEnvironmentWhenNoneIsGiven) {
    testing::ScopedEnvironment environment;
    environment.unset("LC_ALL");
    environment.set("LC_TIME", "de_DE.UTF-8");
    const DateTimeFormatter formatter(DateStyle::none, TimeStyle::shortTime, std::nullopt, zone("UTC"));
    EXPECT_EQ(formatter.format(utc(2027, 1, 5, 14, 5)), "14:05");
}

TEST(DateTimeFormatter, RefusesDatesItCannotPlaceOnTheCalendar) {
    const DateTimeFormatter formatter(DateStyle::shortDate, TimeStyle::shortTime, "en_US", zone("UTC"));
    for (double seconds : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e300, 1e16}) {
        SCOPED_TRACE(seconds);
        EXPECT_THROW((void)formatter.format(Date{seconds}), Error);
    }
    EXPECT_FALSE(formatter.format(Date{1e12}).empty());
}

}  // namespace
}  // namespace glim
