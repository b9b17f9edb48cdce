/*
 * Checks the lifetime of a body that a task runs in the background: cancelling, destroying,
 * replacing, releasing from within, and throwing. Time comes from a manual clock, so a one-hour
 * sleep ends when the clock is advanced or a stop is requested, never by waiting. Tests first wait
 * until the body is asleep, then act, and read its results after the join.
 */
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/CapturedLog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <memory>
#include <stdexcept>

namespace glim {
namespace {

using namespace std::chrono_literals;

constexpr auto bound = 10s;

TEST(Task, CancelStopsASleepingBody) {
    ManualClock clock(Date{0});
    std::optional<bool> slept;
    {
        Task task([&](std::stop_token stop) { slept = clock.sleepFor(1h, stop); });
        ASSERT_TRUE(clock.waitForSleepers(1, bound));
        EXPECT_FALSE(task.isCancelled());
        task.cancel();
        EXPECT_TRUE(task.isCancelled());
    }
    // An empty optional would mean that the body never finished its sleep; false means that a stop
    // request ended it.
    EXPECT_EQ(slept, false);
}

TEST(Task, DestructionRequestsStopAndWaitsForTheBody) {
    ManualClock clock(Date{0});
    bool finished = false;
    {
        Task task([&](std::stop_token stop) {
            clock.sleepFor(1h, stop);
            // Set after the sleep, so true shows that destruction both woke the body and waited
            // for it.
            finished = true;
        });
        ASSERT_TRUE(clock.waitForSleepers(1, bound));
    }
    EXPECT_TRUE(finished);
}

TEST(Task, BodyThatReturnsOnItsOwnIsJoined) {
    ManualClock clock(Date{0});
    std::optional<bool> slept;
    {
        Task task([&](std::stop_token stop) { slept = clock.sleepFor(1s, stop); });
        ASSERT_TRUE(clock.waitForSleepers(1, bound));
        // Has to follow the wait for the sleeper: a sleep begun after the advance would still have
        // its full second to go.
        clock.advance(1s);
    }
    EXPECT_EQ(slept, true);
}

TEST(Task, MoveAssignmentStopsTheTaskItReplaces) {
    ManualClock clock(Date{0});
    std::optional<bool> first;
    std::optional<bool> second;
    Task task([&](std::stop_token stop) { first = clock.sleepFor(1h, stop); });
    Task other([&](std::stop_token stop) { second = clock.sleepFor(1h, stop); });
    ASSERT_TRUE(clock.waitForSleepers(2, bound));
    task = std::move(other);
    // The assignment has already stopped and joined the replaced body, so its result can be read
    // at once, while the moved one sleeps on.
    EXPECT_EQ(first, false);
    EXPECT_FALSE(task.isCancelled());
    EXPECT_EQ(clock.sleeperCount(), 1u);
    task.cancel();
    // Replacing the cancelled task joins it, which settles its result before the check.
    task = Task([](std::stop_token) {});
    EXPECT_EQ(second, false);
}

TEST(Task, ReleasedFromItsOwnBodyDoesNotJoinItself) {
    // The body shares ownership of the holder, so the holder survives when the test drops its own
    // reference. The latch keeps the body from resetting the pointer before it has been assigned.
    auto owner = std::make_shared<std::unique_ptr<Task>>();
    std::latch assigned(1);
    std::promise<bool> stopRequested;
    *owner = std::make_unique<Task>([owner, &assigned, &stopRequested](std::stop_token stop) {
        assigned.wait();
        owner->reset();
        // Runs after the task object is gone, so the captures and the stop state must outlive it.
        stopRequested.set_value(stop.stop_requested());
    });
    assigned.count_down();
    owner.reset();
    auto result = stopRequested.get_future();
    ASSERT_EQ(result.wait_for(bound), std::future_status::ready);
    EXPECT_TRUE(result.get());
}

TEST(Task, ExceptionFromTheBodyIsReportedNotFatal) {
    const testing::CapturedLog captured("task");
    {
        Task task([](std::stop_token) { throw std::runtime_error("disk on fire"); });
        Task thrownInt([](std::stop_token) { throw 42; });
    }
    // The two bodies run on separate threads, so the order of their messages is not fixed.
    EXPECT_THAT(captured.messages(sys::LogLevel::error),
                ::testing::UnorderedElementsAre("A background task failed: disk on fire",
                                                "A background task failed with an unknown error."));
}

}  // namespace
}  // namespace glim
