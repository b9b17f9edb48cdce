/*
 * Checks how completed requests are narrowed to a period and summed up. The start of a period is
 * worked out from a moment and a time zone, then OutcomeSummary::make keeps the records between
 * that start and the moment, sets the relinquished ones apart from the completed ones, and takes
 * the median wait. The tests share one fixed afternoon in New York on a day of only 23 hours, so a
 * start of day found by plain subtraction of hours would come out wrong.
 */
#include "GlimCore/History/OutcomeSummary.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace glim {
namespace {

// 2024-03-10 15:00 in New York, the day clocks go forward: local midnight was 14 hours ago,
// not 15, and a week back crosses the change.
const Date newYorkAfternoon{731790000};
// 50,400 seconds before the afternoon above, which is the fourteen hours.
const Date newYorkMidnight{731739600};

// Throwing names the cause when the machine has no such zone, where reading the empty optional
// would be undefined behaviour.
TimeZone newYork() {
    std::optional<TimeZone> zone = TimeZone::named("America/New_York");
    if (!zone) throw std::runtime_error("the time zone database lacks America/New_York");
    return *zone;
}

// The wait of a record is completedAt minus blockedAt, so finished("x", 10, 14) waited four
// seconds.
CompletedRequest finished(std::string id, double blockedAt, double completedAt,
                          RequestOutcome outcome = RequestOutcome::approved) {
    return CompletedRequest{
        .request = {.id = {{{"pi"}, "s"}, {ApprovalID{std::move(id)}}}, .blockedAt = Date{blockedAt}},
        .completedAt = Date{completedAt},
        .outcome = outcome,
        .route = ResolutionRoute::owner,
    };
}

TEST(OutcomePeriod, StartOfEachPeriod) {
    const TimeZone zone = newYork();
    EXPECT_EQ(start(OutcomePeriod::today, newYorkAfternoon, zone), newYorkMidnight);
    // A week is 7 × 86,400 seconds and a month 30 × 86,400, whatever the clocks do. Only today
    // looks at the local calendar.
    EXPECT_EQ(start(OutcomePeriod::week, newYorkAfternoon, zone), newYorkAfternoon.advanced(-604800));
    EXPECT_EQ(start(OutcomePeriod::month, newYorkAfternoon, zone), newYorkAfternoon.advanced(-2592000));
    // Midnight itself already belongs to the new day.
    EXPECT_EQ(start(OutcomePeriod::today, newYorkMidnight, zone), newYorkMidnight);
    // One second earlier is still the day before. That day had its full 24 hours, because the
    // clocks change only after this midnight.
    EXPECT_EQ(start(OutcomePeriod::today, newYorkMidnight.advanced(-1), zone),
              newYorkMidnight.advanced(-86400));
}

TEST(OutcomeSummary, KeepsRecordsOfTheClosedPeriodInTheGivenOrder) {
    const TimeZone zone = newYork();
    const double now = newYorkAfternoon.secondsSinceReferenceDate;
    const double weekStart = now - 604800;
    // Both ends of the period belong to it, and the records a millisecond outside either end do
    // not. The rows are deliberately not sorted by time, so the results below show that the given
    // order is kept.
    const std::vector<CompletedRequest> all = {
        finished("at-now", now - 5, now),
        finished("after-now", now - 5, now + 0.001),
        finished("at-start", weekStart - 5, weekStart),
        finished("before-start", weekStart - 5, weekStart - 0.001),
        finished("inside", now - 100, now - 50, RequestOutcome::relinquished),
        finished("middle", now - 3000, now - 2000, RequestOutcome::denied),
        finished("before-midnight", now - 60000, newYorkMidnight.secondsSinceReferenceDate - 1),
    };
    const OutcomeSummary summary = OutcomeSummary::make(OutcomePeriod::week, newYorkAfternoon, zone, all);
    std::vector<std::string> kept;
    for (const auto& record : summary.records) kept.push_back(record.id().request.description());
    EXPECT_EQ(kept, (std::vector<std::string>{"at-now", "at-start", "inside", "middle", "before-midnight"}));
    // The relinquished record counts among the period's records but not among the completed ones.
    std::vector<std::string> completed;
    for (const auto& record : summary.completed) completed.push_back(record.id().request.description());
    EXPECT_EQ(completed, (std::vector<std::string>{"at-now", "at-start", "middle", "before-midnight"}));
    EXPECT_EQ(summary.completedCount(), 4u);
    // The three are at-now, at-start and before-midnight. after-now and before-start are approved
    // as well but lie outside the week.
    EXPECT_EQ(summary.count(RequestOutcome::approved), 3u);
    EXPECT_EQ(summary.count(RequestOutcome::relinquished), 1u);
    EXPECT_EQ(summary.count(RequestOutcome::denied), 1u);
    EXPECT_EQ(summary.count(RequestOutcome::timedOut), 0u);

    const OutcomeSummary today = OutcomeSummary::make(OutcomePeriod::today, newYorkAfternoon, zone, all);
    // Within 24 hours but before local midnight, so not today.
    EXPECT_EQ(today.records.size(), 3u);
    // With no records the summary equals a default one, so it has no median and no counts.
    EXPECT_EQ(OutcomeSummary::make(OutcomePeriod::today, newYorkAfternoon, zone, {}), OutcomeSummary{});
}

TEST(OutcomeSummary, MedianOfCompletedWaits) {
    const TimeZone zone = newYork();
    const double now = newYorkAfternoon.secondsSinceReferenceDate;
    struct Case {
        std::string name;
        // Waits in seconds, one for each completed record. Their order is mixed in some rows, so
        // the median has to sort them.
        std::vector<double> waits;
        std::size_t relinquished;
        std::optional<double> median;
    };
    // The row of ten sorts to 1, 2, 3, 4, 5, 60, 70, 80, 90, 100, so its median is (5 + 60) / 2 =
    // 32.5. In the last row the fifth value is 0 and the sixth is 1, which gives 0.5.
    const std::vector<Case> cases = {
        {"nine give none", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, std::nullopt},
        {"relinquished records do not make up the ten", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, std::nullopt},
        {"ten give the mean of the fifth and sixth", {100, 1, 90, 2, 80, 3, 70, 4, 60, 5}, 0, 32.5},
        {"eleven give the sixth", {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0, 6},
        {"relinquished waits are left out", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 4, 6},
        {"skewed clocks count as no wait", {-30, -20, -10, 0, 0, 1, 1, 1, 1, 1}, 0, 0.5},
    };
    for (const Case& c : cases) {
        std::vector<CompletedRequest> all;
        for (std::size_t index = 0; index < c.waits.size(); ++index) {
            // The completions lie one second apart, from 100 seconds ago backwards, so the period
            // keeps them all.
            const double completedAt = now - 100 - static_cast<double>(index);
            all.push_back(finished(std::to_string(index), completedAt - c.waits[index], completedAt));
        }
        // Each of these waited 999,990 seconds. If they counted, the row with eleven waits and
        // four of these would have fifteen values and a median of 8 instead of 6.
        for (std::size_t index = 0; index < c.relinquished; ++index) {
            all.push_back(finished("r" + std::to_string(index), now - 1'000'000, now - 10,
                                   RequestOutcome::relinquished));
        }
        const OutcomeSummary summary =
            OutcomeSummary::make(OutcomePeriod::month, newYorkAfternoon, zone, all);
        EXPECT_EQ(summary.median, c.median) << c.name;
        // Relinquished records are left out of the median but are still among the records.
        EXPECT_EQ(summary.records.size(), all.size()) << c.name;
        EXPECT_EQ(summary.completedCount(), c.waits.size()) << c.name;
        EXPECT_EQ(summary.count(RequestOutcome::relinquished), c.relinquished) << c.name;
    }
}

}  // namespace
}  // namespace glim
