/*
 * Checks the wording and colours that stand for a team member by running tables of inputs through
 * the text functions and comparing exact results. The current time is passed in as a fixed Date,
 * so no result depends on when the tests run. Standing decides which form a status takes, and the
 * start and end times only fill in a duration where that form has one.
 */
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Team/TeamTexts.hpp"
#include "Tinyquarter/tests/TeamFixture.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace glim::app {
namespace {

using namespace teamfx;
using Standing = TeamMember::Standing;

// Fractions are cut, not rounded. Seconds show only below ten minutes (599 gives "9m 59s", 600
// gives "10m"), and whole hours drop their zero minutes. Negative and non-finite input gives "0s".
// 1e300 reads like 1e12 seconds: 277777777 hours leave 2,800 seconds, which is 46 whole minutes.
TEST(TeamTexts, BriefDuration) {
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, std::string>> cases = {
        {-5, "0s"},
        {0, "0s"},
        {59.9, "59s"},
        {60, "1m 0s"},
        {303, "5m 3s"},
        {599, "9m 59s"},
        {600, "10m"},
        {2700, "45m"},
        {3599, "59m"},
        {3600, "1h"},
        {3659, "1h"},
        {3660, "1h 1m"},
        {7500, "2h 5m"},
        {std::nan(""), "0s"},
        {infinity, "0s"},
        {-infinity, "0s"},
        {1e300, "277777777h 46m"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(briefDuration(seconds), text) << seconds;
}

// The unit is chosen before rounding, so 999,999 stays in thousands and shows as "1000.0k".
TEST(TeamTexts, CompactContextCount) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"},
        {999, "999"},
        {1000, "1.0k"},
        {1250, "1.2k"},
        {999'999, "1000.0k"},
        {1'000'000, "1.0M"},
        {2'500'000, "2.5M"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(compactContextCount(count), text) << count;
}

// A finished member needs both times to show a duration; with either missing, the word stands in.
// Working counts from the start to now: 1000 - 750 = 250 seconds, "4m 10s".
TEST(TeamTexts, StatusTextOfEveryStanding) {
    const Date now{1000};
    struct Case {
        Standing standing;
        std::optional<Date> startedAt;
        std::optional<Date> endedAt;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Standing::needsYou, Date{0}, std::nullopt, "needs you"},
        {Standing::working, Date{750}, std::nullopt, "4m 10s"},
        {Standing::working, std::nullopt, std::nullopt, "working"},
        {Standing::errored, Date{0}, std::nullopt, "errored"},
        {Standing::idle, Date{0}, std::nullopt, "idle"},
        {Standing::unknown, Date{0}, std::nullopt, "unknown"},
        {Standing::done, Date{0}, Date{720}, "\u2713 12m"},
        {Standing::done, Date{0}, std::nullopt, "\u2713 done"},
        {Standing::done, std::nullopt, Date{720}, "\u2713 done"},
        {Standing::stopped, Date{0}, Date{30}, "\u2013 30s"},
        {Standing::stopped, std::nullopt, std::nullopt, "\u2013 stopped"},
        {Standing::ended, Date{0}, Date{30}, "ended"},
    };
    for (const auto& c : cases) {
        TeamMember subject = member("m", c.standing);
        subject.startedAt = c.startedAt;
        subject.endedAt = c.endedAt;
        EXPECT_EQ(statusText(subject, now), c.text) << rawValue(c.standing);
    }
}

// The end time freezes a finished member's duration, so a later now changes only the working one.
TEST(TeamTexts, OnlyAnActiveMembersTimeRunsOn) {
    TeamMember working = member("w", Standing::working);
    working.startedAt = Date{0};
    TeamMember finished = member("d", Standing::done);
    finished.startedAt = Date{0};
    finished.endedAt = Date{90};
    EXPECT_EQ(statusText(working, Date{90}), "1m 30s");
    EXPECT_EQ(statusText(working, Date{150}), "2m 30s");
    EXPECT_EQ(statusText(finished, Date{90}), "\u2713 1m 30s");
    EXPECT_EQ(statusText(finished, Date{5000}), "\u2713 1m 30s");
}

// Addresses are compared, so the function must return a reference to the palette's own object; an
// equal copy would fail.
TEST(TeamTexts, StandingColours) {
    EXPECT_EQ(&standingColour(Standing::working), &palette::caution());
    EXPECT_EQ(&standingColour(Standing::needsYou), &palette::negative());
    EXPECT_EQ(&standingColour(Standing::errored), &palette::negative());
    for (const auto quiet :
         {Standing::idle, Standing::unknown, Standing::done, Standing::stopped, Standing::ended})
        EXPECT_EQ(&standingColour(quiet), &palette::tertiaryLabel());
}

}  // namespace
}  // namespace glim::app
