#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Time/ManualClock.hpp"

#include <gtest/gtest.h>

#include <future>
#include <iostream>
#include <latch>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace glim {
namespace {

using namespace std::chrono_literals;

constexpr auto bound = 10s;

// Captures std::cerr for the lifetime of the object.
class CapturedStderr {
public:
    CapturedStderr() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~CapturedStderr() { std::cerr.rdbuf(previous_); }
    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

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
    EXPECT_EQ(slept, false);
}

TEST(Task, DestructionRequestsStopAndWaitsForTheBody) {
    ManualClock clock(Date{0});
    bool finished = false;
    {
        Task task([&](std::stop_token stop) {
            clock.sleepFor(1h, stop);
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
    EXPECT_EQ(first, false);
    EXPECT_FALSE(task.isCancelled());
    EXPECT_EQ(clock.sleeperCount(), 1u);
    task.cancel();
    task = Task([](std::stop_token) {});
    EXPECT_EQ(second, false);
}

TEST(Task, ReleasedFromItsOwnBodyDoesNotJoinItself) {
    auto owner = std::make_shared<std::unique_ptr<Task>>();
    std::latch assigned(1);
    std::promise<bool> stopRequested;
    *owner = std::make_unique<Task>([owner, &assigned, &stopRequested](std::stop_token stop) {
        assigned.wait();
        owner->reset();
        stopRequested.set_value(stop.stop_requested());
    });
    assigned.count_down();
    owner.reset();
    auto result = stopRequested.get_future();
    ASSERT_EQ(result.wait_for(bound), std::future_status::ready);
    EXPECT_TRUE(result.get());
}

TEST(Task, ExceptionFromTheBodyIsReportedNotFatal) {
    CapturedStderr captured;
    {
        Task task([](std::stop_token) { throw std::runtime_error("disk on fire"); });
    }
    EXPECT_NE(captured.text().find("disk on fire"), std::string::npos) << captured.text();
}

}  // namespace
}  // namespace glim
