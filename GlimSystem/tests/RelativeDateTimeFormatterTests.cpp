/*
 * Pins how a formatter words the distance between two dates: it picks the largest unit that fits,
 * drops the fraction of the count and takes the wording from a locale. Both dates are passed in on
 * each call, so the expected texts do not depend on the real clock.
 */
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/RelativeDateTimeFormatter.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace glim {
namespace {

const Date now = Date::fromUnixSeconds(1767607200);

TEST(RelativeDateTimeFormatterTest, WritesTheLargestWholeUnitAbbreviated) {
    struct Case {
        const char* name;
        const char* locale;
        double offset;
        std::string text;
    };
    // Many offsets sit near a unit border. -3599 s is 59.98 minutes and reads 59 min. because the
    // fraction is dropped, not rounded; 90 s ahead is likewise 1 min.
    const Case cases[] = {
        {"a moment ago", "en_US", -0.4, "0 sec. ago"},
        {"seconds", "en_US", -59, "59 sec. ago"},
        {"a minute exactly", "en_US", -60, "1 min. ago"},
        {"just under an hour", "en_US", -3599, "59 min. ago"},
        {"hours", "en_US", -5 * 3600 - 1800, "5 hr. ago"},
        {"days", "en_US", -2 * 86400, "2 days ago"},
        {"a week and a day", "en_US", -8 * 86400, "1 wk. ago"},
        {"a month and a half", "en_US", -45 * 86400, "1 mo. ago"},
        {"over a year", "en_US", -400 * 86400, "1 yr. ago"},
        {"ahead", "en_US", 90, "in 1 min."},
        {"another language", "de_DE.UTF-8", -5 * 60, "vor 5 Min."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            RelativeDateTimeFormatter(c.locale).format(Date{now.secondsSinceReferenceDate + c.offset}, now),
            c.text)
            << c.name;
}

TEST(RelativeDateTimeFormatterTest, WithoutALocaleFollowsTheEnvironmentAtEachCall) {
    // Built before the environment is touched: a formatter that kept the locale found at
    // construction could not satisfy both expectations below.
    const RelativeDateTimeFormatter formatter;
    const Date earlier{now.secondsSinceReferenceDate - 300};
    testing::ScopedEnvironment environment;
    environment.set("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(formatter.format(earlier, now), "vor 5 Min.");
    environment.set("LC_ALL", "en_GB.UTF-8");
    EXPECT_EQ(formatter.format(earlier, now), "5 min ago");
}

TEST(RelativeDateTimeFormatterTest, RefusesATimeThatIsNotANumber) {
    const RelativeDateTimeFormatter formatter("en_US");
    // The bad value is tried once as the date and once as the reference, so both arguments have to
    // be checked.
    EXPECT_THROW(formatter.format(Date{std::numeric_limits<double>::quiet_NaN()}, now), Error);
    EXPECT_THROW(formatter.format(now, Date{std::numeric_limits<double>::infinity()}), Error);
}

}  // namespace
}  // namespace glim
