/*
 * Checks how a due time is written relative to a fixed morning. The time stands alone when both
 * moments share a calendar day in the formatter's zone, and an abbreviated date precedes it
 * otherwise. The locale decides the order and the 12 or 24-hour clock.
 */
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/DueTimeFormatter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace glim {
namespace {

TimeZone zone(const char* identifier) {
    return TimeZone::named(identifier).value();
}

// 2026-01-05 10:00 UTC.
const Date morning = Date::fromUnixSeconds(1767607200);

TEST(DueTimeFormatterTest, OmitsTheDateOnTheSameLocalDayAndAbbreviatesItOtherwise) {
    struct Case {
        const char* name;
        const char* locale;
        const char* zone;
        double due;
        std::string text;
    };
    // 1767652200 is 22:30 UTC on 5 January. Berlin reads 23:30 the same day, so no date appears;
    // Tokyo reads 07:30 on the 6th while morning is 19:00 on the 5th there. The character before
    // PM is a narrow no-break space, not a plain one.
    const Case cases[] = {
        {"later today", "en_US.UTF-8", "UTC", 1767627900, "3:45\u202fPM"},
        {"tomorrow", "en_US.UTF-8", "UTC", 1767627900 + 86400, "Jan 6, 3:45\u202fPM"},
        {"a 24-hour locale", "de_DE.UTF-8", "UTC", 1767627900, "15:45"},
        {"a 24-hour locale, tomorrow", "de_DE.UTF-8", "UTC", 1767627900 + 86400, "6. Jan., 15:45"},
        {"late on the same day in Berlin", "en_US.UTF-8", "Europe/Berlin", 1767652200, "11:30\u202fPM"},
        {"the day of the zone, not of UTC", "en_US.UTF-8", "Asia/Tokyo", 1767652200, "Jan 6, 7:30\u202fAM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DueTimeFormatter(c.locale, zone(c.zone)).format(Date::fromUnixSeconds(c.due), morning),
                  c.text)
            << c.name;
}

TEST(DueTimeFormatterTest, RefusesADateThatIsNotANumber) {
    const DueTimeFormatter formatter("en_US", zone("UTC"));
    // Both arguments are checked: NaN as the due time here, infinity as the present moment next.
    EXPECT_THROW(formatter.format(Date{std::numeric_limits<double>::quiet_NaN()}, morning), Error);
    EXPECT_THROW(formatter.format(morning, Date{std::numeric_limits<double>::infinity()}), Error);
}

}  // namespace
}  // namespace glim
