#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Time/ManualClock.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace glim {
namespace {

using namespace std::chrono_literals;

// Real-time bound for a thread to reach a state it is certain to reach; generous on purpose.
constexpr auto bound = 10s;

std::future<bool> sleepOn(const Clock& clock, std::chrono::nanoseconds duration, std::stop_token stop = {}) {
    return std::async(std::launch::async,
                      [&clock, duration, stop] { return clock.sleepFor(duration, stop); });
}

TEST(ManualClock, AdvanceMovesAllClocksWhileSetNowAndSuspendMoveOnlySome) {
    ManualClock clock(Date{1000});
    EXPECT_EQ(clock.now(), Date{1000});
    EXPECT_EQ(clock.monotonic(), 0ns);
    EXPECT_EQ(clock.continuous(), 0ns);

    clock.advance(1500ms);
    EXPECT_EQ(clock.now(), Date{1001.5});
    EXPECT_EQ(clock.monotonic(), 1500ms);
    EXPECT_EQ(clock.continuous(), 1500ms);

    clock.setNow(Date{50});
    EXPECT_EQ(clock.now(), Date{50});
    EXPECT_EQ(clock.monotonic(), 1500ms);

    clock.suspend(1h);
    EXPECT_EQ(clock.now(), Date{3650});
    EXPECT_EQ(clock.monotonic(), 1500ms);
    EXPECT_EQ(clock.continuous(), 1h + 1500ms);

    EXPECT_THROW(clock.advance(-1ns), std::invalid_argument);
    EXPECT_EQ(clock.monotonic(), 1500ms);
}

TEST(ManualClock, SleepersWakeOnlyOnceTheirDeadlinePasses) {
    ManualClock clock(Date{0});
    auto shortSleep = sleepOn(clock, 10s);
    auto longSleep = sleepOn(clock, 20s);
    ASSERT_TRUE(clock.waitForSleepers(2, bound));

    clock.advance(9s);
    EXPECT_EQ(clock.sleeperCount(), 2u);
    clock.advance(1s);
    ASSERT_EQ(shortSleep.wait_for(bound), std::future_status::ready);
    EXPECT_TRUE(shortSleep.get());
    EXPECT_EQ(clock.sleeperCount(), 1u);

    auto third = std::async(std::launch::async, [&] { return clock.waitUntil(15s, {}); });
    ASSERT_TRUE(clock.waitForSleepers(2, bound));
    clock.advance(10s);
    ASSERT_EQ(longSleep.wait_for(bound), std::future_status::ready);
    ASSERT_EQ(third.wait_for(bound), std::future_status::ready);
    EXPECT_TRUE(longSleep.get());
    EXPECT_TRUE(third.get());
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST(ManualClock, StopTokenWakesASleeperWithFalse) {
    ManualClock clock(Date{0});
    std::stop_source stop;
    auto sleeper = sleepOn(clock, 1h, stop.get_token());
    ASSERT_TRUE(clock.waitForSleepers(1, bound));
    stop.request_stop();
    ASSERT_EQ(sleeper.wait_for(bound), std::future_status::ready);
    EXPECT_FALSE(sleeper.get());
    EXPECT_EQ(clock.sleeperCount(), 0u);
    EXPECT_FALSE(clock.sleepFor(1s, stop.get_token())) << "an already requested stop returns at once";
}

TEST(ManualClock, ElapsedDeadlinesReturnTrueWithoutBlocking) {
    ManualClock clock(Date{0});
    clock.advance(5s);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(clock.sleepFor(0ns, {}));
    EXPECT_TRUE(clock.sleepFor(-3s, {}));
    EXPECT_TRUE(clock.waitUntil(5s, {}));
    EXPECT_TRUE(clock.waitUntil(1s, stopped.get_token()));
    EXPECT_FALSE(clock.waitForSleepers(1, 0ms));
}

TEST(ManualClock, SleepForeverDoesNotOverflow) {
    ManualClock clock(Date{0});
    clock.advance(1s);
    std::stop_source stop;
    auto sleeper = sleepOn(clock, std::chrono::nanoseconds::max(), stop.get_token());
    ASSERT_TRUE(clock.waitForSleepers(1, bound));
    clock.advance(1000h);
    EXPECT_EQ(clock.sleeperCount(), 1u);
    stop.request_stop();
    EXPECT_FALSE(sleeper.get());
}

std::future<bool> continuousSleepOn(const Clock& clock, std::chrono::nanoseconds duration,
                                    std::stop_token stop = {}) {
    return std::async(std::launch::async,
                      [&clock, duration, stop] { return clock.sleepForContinuous(duration, stop); });
}

// A machine that sleeps through the interval wakes its continuous sleepers, not its monotonic ones.
TEST(ManualClock, SuspendWakesContinuousSleepersOnly) {
    ManualClock clock(Date{0});
    auto continuous = continuousSleepOn(clock, 15s);
    auto monotonic = sleepOn(clock, 15s);
    ASSERT_TRUE(clock.waitForSleepers(2, bound));

    clock.suspend(14s);
    EXPECT_EQ(clock.sleeperCount(), 2u);
    clock.suspend(1s);
    ASSERT_EQ(continuous.wait_for(bound), std::future_status::ready);
    EXPECT_TRUE(continuous.get());
    EXPECT_EQ(clock.sleeperCount(), 1u);

    clock.advance(15s);
    EXPECT_TRUE(monotonic.get());

    auto woken = continuousSleepOn(clock, 10s);
    ASSERT_TRUE(clock.waitForSleepers(1, bound));
    clock.advance(10s);
    EXPECT_TRUE(woken.get());

    std::stop_source stop;
    auto stopped = continuousSleepOn(clock, std::chrono::nanoseconds::max(), stop.get_token());
    ASSERT_TRUE(clock.waitForSleepers(1, bound));
    stop.request_stop();
    EXPECT_FALSE(stopped.get());
    EXPECT_TRUE(clock.sleepForContinuous(0ns, {}));
}

TEST(SystemClock, ContinuousSleepLastsItsDurationAndEndsOnStop) {
    const auto clock = Clock::system();
    const auto start = clock->continuous();
    EXPECT_TRUE(clock->sleepForContinuous(2ms, {}));
    EXPECT_GE(clock->continuous() - start, 2ms);
    EXPECT_TRUE(clock->waitUntilContinuous(start, {}));

    std::stop_source stop;
    auto sleeper = continuousSleepOn(*clock, 24h, stop.get_token());
    stop.request_stop();
    ASSERT_EQ(sleeper.wait_for(bound), std::future_status::ready);
    EXPECT_FALSE(sleeper.get());

    std::stop_source already;
    already.request_stop();
    EXPECT_FALSE(clock->sleepForContinuous(24h, already.get_token()));
}

TEST(SystemClock, MonotonicNeverGoesBackAndContinuousIncludesIt) {
    const auto clock = Clock::system();
    EXPECT_EQ(clock, Clock::system());
    auto previous = clock->monotonic();
    for (int i = 0; i < 1000; ++i) {
        const auto current = clock->monotonic();
        ASSERT_GE(current, previous);
        previous = current;
    }
    const auto monotonic = clock->monotonic();
    EXPECT_GE(clock->continuous(), monotonic);
    EXPECT_GT(clock->now(), Date::fromUnixSeconds(1.7e9));
}

TEST(SystemClock, SleepLastsAtLeastItsDuration) {
    const auto clock = Clock::system();
    const auto start = clock->monotonic();
    EXPECT_TRUE(clock->sleepFor(2ms, {}));
    EXPECT_GE(clock->monotonic() - start, 2ms);
}

TEST(SystemClock, StopTokenEndsALongSleepEarly) {
    const auto clock = Clock::system();
    std::stop_source stop;
    auto sleeper = sleepOn(*clock, 24h, stop.get_token());
    stop.request_stop();
    ASSERT_EQ(sleeper.wait_for(bound), std::future_status::ready);
    EXPECT_FALSE(sleeper.get());
}

}  // namespace
}  // namespace glim
