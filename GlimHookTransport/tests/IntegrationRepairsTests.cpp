/*
 * Checks how repairs run under a time limit. firstOf races an operation against a clock and gives
 * its value, its error, or nothing when the limit or the caller's stop comes first; perform and
 * repairs are tested for the same cut-off. An operation that is cut off is not killed but goes on
 * by itself, so the tests block it on a shared signal and release it afterwards. Time stands still
 * until a test advances the manual clock, which it does only once the call sleeps.
 */
#include "GlimHookTransport/Setup/IntegrationRepairs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"
#include "GlimSystem/Time/ManualClock.hpp"

namespace glim::hooks {
namespace {

using namespace std::chrono_literals;
using IntegrationRepairs::Seconds;

// Generous: only reached when the code under test is wrong.
constexpr auto bound = 10s;

// A one-shot signal that outlives the test, since a worker may still hold it afterwards.
struct Signal {
    std::promise<void> promise;
    // Taken from the promise, so it must stay declared after it. Being shared, it can be waited on
    // from several places.
    std::shared_future<void> future = promise.get_future().share();

    // May be called once for each signal, as a second set_value throws.
    void raise() { promise.set_value(); }
    // Waits in real time and not on the manual clock. With 0 ms it only looks whether the signal
    // is up.
    bool raised(std::chrono::milliseconds within) const {
        return future.wait_for(within) == std::future_status::ready;
    }
};

class IntegrationRepairsTest : public ::testing::Test {
protected:
    // Runs `call` on another thread, advances the manual clock by `limit` once it sleeps, and gives
    // what the call returned.
    template <class Call>
    auto afterTheLimit(Seconds limit, Call call) {
        // The call blocks until the clock moves, so it cannot run on the thread that moves it.
        auto result = std::async(std::launch::async, std::move(call));
        // Advancing before the call sleeps would be lost on it: the wait would start from the
        // later time and last another full limit.
        EXPECT_TRUE(clock_.waitForSleepers(1, bound));
        // Seconds can hold fractions such as 2.5, so an explicit cast to the clock's whole
        // nanoseconds is needed.
        clock_.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(limit));
        return result.get();
    }

    ManualClock clock_{Date{0}};
};

TEST_F(IntegrationRepairsTest, AnAnswerBeforeTheLimitIsReturnedWithoutWaitingForTime) {
    const std::optional<int> value = IntegrationRepairs::firstOf(
        5s, [](std::stop_token) { return 42; }, clock_);
    EXPECT_EQ(value, 42);
    // The clock has not moved, so the answer came from the operation and not from a limit running
    // out.
    EXPECT_EQ(clock_.monotonic(), 0ns);
}

TEST_F(IntegrationRepairsTest, AnErrorBeforeTheLimitIsRethrown) {
    // The lambda names int as its return type because it only throws. Otherwise the type would be
    // deduced as void, and there would be no value type for the result.
    EXPECT_THROW(
        IntegrationRepairs::firstOf(
            5s, [](std::stop_token) -> int { throw AdapterError::io("The harness is gone."); }, clock_),
        AdapterError);
}

TEST_F(IntegrationRepairsTest, AHungOperationIsCutOffAtTheLimitAndItsLateValueDropped) {
    // The signals and the flag are shared pointers copied into the operation, because it is still
    // running after firstOf has returned.
    auto release = std::make_shared<Signal>();
    auto askedToStop = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<Signal>();
    const std::optional<int> value = afterTheLimit(5s, [&] {
        return IntegrationRepairs::firstOf(
            5s,
            [release, askedToStop, ended](std::stop_token stopToken) {
                // Ignores the stop token on purpose: this is what an operation that hangs looks
                // like.
                release->future.wait();
                *askedToStop = stopToken.stop_requested();
                // Raised after the flag is stored, so a test that has seen this signal also reads
                // the final flag.
                ended->raise();
                return 7;
            },
            clock_);
    });
    // Checked before the release, when the 7 has not been produced. The late value has no one left
    // to receive it.
    EXPECT_EQ(value, std::nullopt);
    release->raise();
    ASSERT_TRUE(ended->raised(bound));
    // Giving up also asks the operation to stop, so one that does look at its token can end early.
    EXPECT_TRUE(*askedToStop);
}

TEST_F(IntegrationRepairsTest, AZeroOrNegativeLimitDoesNotWait) {
    // Nobody advances the clock here, so a call that slept for either limit would never return.
    for (const Seconds limit : {Seconds(0), Seconds(-3)}) {
        // A new signal for each limit, since one can be raised only once.
        auto release = std::make_shared<Signal>();
        EXPECT_EQ(IntegrationRepairs::firstOf(
                      limit,
                      [release](std::stop_token) {
                          release->future.wait();
                          return 1;
                      },
                      clock_),
                  std::nullopt);
        // Lets the abandoned operation finish instead of leaving it blocked.
        release->raise();
    }
    EXPECT_EQ(clock_.monotonic(), 0ns);
}

TEST_F(IntegrationRepairsTest, TheCallersStopEndsTheWaitAsATimeOut) {
    std::stop_source caller;
    // Requested before the call, while the clock never moves, so nothing but this stop can end the
    // wait. The caller gets the same empty result as for a time-out.
    caller.request_stop();
    auto release = std::make_shared<Signal>();
    EXPECT_EQ(IntegrationRepairs::firstOf(
                  5s,
                  [release](std::stop_token) {
                      release->future.wait();
                      return 1;
                  },
                  clock_, caller.get_token()),
              std::nullopt);
    release->raise();
}

TEST_F(IntegrationRepairsTest, PerformGivesDoneFailedOrTimedOutAndRunsWhenFinishedAfterTheWork) {
    const auto done = IntegrationRepair::performable("t.ok", "p", "a", [](std::stop_token) {});
    int finished = 0;
    EXPECT_EQ(IntegrationRepairs::perform(
                  done, 30s, [&finished] { ++finished; }, clock_),
              IntegrationRepairs::Outcome(IntegrationRepairs::Done{}));
    // The callback has run, just once, by the time a Done outcome is returned.
    EXPECT_EQ(finished, 1);

    const auto manual =
        IntegrationRepair::manual("t.manual", "The plugin is off.", "Switch it on in the harness.");
    // A manual repair throws its action from perform, and the error arrives as a Failed outcome
    // instead of escaping. The callback may be left empty.
    const auto failed = IntegrationRepairs::perform(manual, 30s, {}, clock_);
    ASSERT_TRUE(std::holds_alternative<IntegrationRepairs::Failed>(failed));
    EXPECT_EQ(IntegrationRepairs::describe(std::get<IntegrationRepairs::Failed>(failed).error),
              "Switch it on in the harness.");

    auto release = std::make_shared<Signal>();
    auto lateFinish = std::make_shared<Signal>();
    // Copies the signal into the repair, whose work outlasts the call that started it.
    const auto hung = IntegrationRepair::performable("t.hung", "p", "a",
                                                     [release](std::stop_token) { release->future.wait(); });
    const auto outcome = afterTheLimit(30s, [&] {
        return IntegrationRepairs::perform(
            hung, 30s, [lateFinish] { lateFinish->raise(); }, clock_);
    });
    EXPECT_EQ(outcome, IntegrationRepairs::Outcome(IntegrationRepairs::TimedOut{}));
    // The time-out is already reported, but the work is still blocked, so the callback must not
    // have run yet.
    EXPECT_FALSE(lateFinish->raised(0ms));
    release->raise();
    // The callback follows the work and not the outcome: it runs once the work ends, even though
    // the caller stopped waiting long before.
    EXPECT_TRUE(lateFinish->raised(bound));
}

TEST_F(IntegrationRepairsTest, RepairsAreEmptyAtOnceWithoutTheInterfaceAndNoneWhenTheCheckHangs) {
    const std::shared_ptr<HarnessAdapter> plain =
        std::make_shared<fakes::TestAdapter>(fakes::testIdentity("plain", "Plain"));
    // An adapter that cannot repair gives an empty list, not a missing one, and gives it without
    // the clock being advanced.
    EXPECT_EQ(IntegrationRepairs::repairs(plain, 5s, clock_).value().size(), 0u);

    auto release = std::make_shared<Signal>();
    const std::shared_ptr<HarnessAdapter> hanging = std::make_shared<fakes::TestRepairingAdapter>(
        fakes::testIdentity("hang", "Hang"), "/nowhere/plugin", [release](std::stop_token) {
            release->future.wait();
            return std::vector<IntegrationRepair>{IntegrationRepair::manual("hang.x", "p", "a")};
        });
    // No value means that the check did not finish, which callers must keep apart from an empty
    // list, the answer for nothing to repair.
    EXPECT_EQ(afterTheLimit(5s, [&] { return IntegrationRepairs::repairs(hanging, 5s, clock_).has_value(); }),
              false);
    release->raise();

    const std::shared_ptr<HarnessAdapter> answering = std::make_shared<fakes::TestRepairingAdapter>(
        fakes::testIdentity("ok", "Ok"), "/nowhere/plugin", [](std::stop_token) {
            return std::vector<IntegrationRepair>{IntegrationRepair::manual("ok.enable", "p", "a")};
        });
    const auto found = IntegrationRepairs::repairs(answering, 5s, clock_);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().id, "ok.enable");
}

TEST(IntegrationRepairsText, DescribeAndLimitText) {
    struct Case {
        std::exception_ptr error;
        std::string text;
    };
    // The 17 is not derived from std::exception, so it has no message to show. The null pointer
    // must be answered without rethrowing it, because that is undefined. Both get the general
    // text.
    const Case cases[] = {
        {std::make_exception_ptr(AdapterError::setupRequired("Enable the plugin.")), "Enable the plugin."},
        {std::make_exception_ptr(AdapterError::io("The settings file is locked.")),
         "The settings file is locked."},
        {std::make_exception_ptr(Error("A glim error.")), "A glim error."},
        {std::make_exception_ptr(std::runtime_error("")), "An unexpected error occurred."},
        {std::make_exception_ptr(17), "An unexpected error occurred."},
        {nullptr, "An unexpected error occurred."},
    };
    for (const Case& c : cases) EXPECT_EQ(IntegrationRepairs::describe(c.error), c.text);

    // Whole seconds lose their decimals and fractions keep only the digits they need, so 5.0 reads
    // 5 s and 0.25 reads 0.25 s.
    for (const auto& [limit, text] : {std::pair{5.0, "5 s"}, std::pair{2.5, "2.5 s"}, std::pair{30.0, "30 s"},
                                      std::pair{0.25, "0.25 s"}}) {
        EXPECT_EQ(IntegrationRepairs::limitText(Seconds(limit)), text);
    }
}

}  // namespace
}  // namespace glim::hooks
