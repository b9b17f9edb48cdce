/*
 * Follows an interrupt from the callbacks given to the HUD and the office, through the shell's
 * runtime, to a harness adapter that records it. Each test begins with withSessions(), which
 * starts the shell over that adapter and gives the store one working and one idle session. A route
 * has two steps: prepare answers with a target or a reason, and interrupt takes a target and
 * answers nullopt or the reason it failed. The answers come through callbacks, so the helpers pump
 * events until one is there.
 */
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"
#include "GlimTesting/Gate.hpp"
#include "ShellFixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using testing::pumpUntil;
using testing::ShellTest;

// The harness id has to match the identity of the adapter below, which is registered under it.
const SessionID working{HarnessID{"tester"}, "working"};
const SessionID idle{HarnessID{"tester"}, "idle"};

// A harness that interrupts turns and records each interrupt it is asked for; called on the
// shell's workers.
class InterruptingAdapter final : public hooks::fakes::TestAdapter {
public:
    InterruptingAdapter() : TestAdapter(hooks::fakes::testIdentity("tester", "Tester")) {}

    AdapterCapabilities capabilities() const override { return {.interruptsTurns = true}; }
    // Gives a target for any session it is asked about, so the refusal of the idle one has to come
    // from the shell and not from here.
    SessionInterruptTarget interruptTarget(const SessionID& session, std::stop_token) override {
        return {session, "turn-1"};
    }
    // Only an interrupt that goes through is recorded: a refusal throws and a held call returns
    // before the list is touched.
    void interrupt(const SessionInterruptTarget& target, std::stop_token stop) override {
        if (refuse) throw AdapterError::io("The tester could not interrupt this turn.");
        if (waitForStop) {
            entered.enterAndWait();
            // Read after the gate opens, and stored before waitEnded, so a test that has seen
            // waitEnded can rely on this value.
            stoppedWhileWaiting = stop.stop_requested();
            waitEnded = true;
            return;
        }
        std::lock_guard lock(mutex_);
        interrupted_.push_back(target);
    }
    // Returns a copy made under the lock, since a worker may add to the list meanwhile.
    std::vector<SessionInterruptTarget> interrupted() const {
        std::lock_guard lock(mutex_);
        return interrupted_;
    }

    bool refuse = false;
    // Holds the interrupt until released, then notes whether the shell asked it to stop.
    bool waitForStop = false;
    glim::testing::Gate entered;
    std::atomic<bool> stoppedWhileWaiting = false;
    std::atomic<bool> waitEnded = false;

private:
    mutable std::mutex mutex_;
    std::vector<SessionInterruptTarget> interrupted_;
};

// One session in a turn and one between turns, in a runtime over the interrupting harness.
class ShellInterruptTest : public ShellTest {
protected:
    ShellInterruptTest() { surfaces.withHud = true; }

    AppDelegate& withSessions() {
        // The factory and the registration each hold a share of the adapter, so the runtime works
        // with the very object the test inspects.
        AppDelegate& shell = started({.registry = [adapter = adapter] {
            auto registry = std::make_unique<AdapterRegistry>();
            registry->registerAdapter(adapter->identity(),
                                      [adapter](const Configuration&) { return adapter; });
            return registry;
        }});
        const auto store = shell.runtime()->store();
        const Date at = clock->now();
        // Both sessions start, but only one gets a turn; the other stays between turns.
        startSessions(*store, {working, idle}, at);
        store->apply(
            {.session = working, .kind = {AgentEventKind::TurnStarted{}}, .timestamp = at, .observedAt = at});
        return shell;
    }

    // The routes each surface was given.
    struct Routes {
        const char* surface;
        PrepareInterrupt prepare;
        Interrupt interrupt;
    };

    // Copies the callbacks, so routes taken now can still be called after the shell has paused.
    std::vector<Routes> routes() const {
        const QueueCallbacks& hud = surfaces.hud->queue().callbacks;
        const OfficeDecisions& office = surfaces.office->decisions;
        return {{"HUD", hud.onPrepareInterrupt, hud.onInterrupt},
                {"office", office.onPrepareInterrupt, office.onInterrupt}};
    }

    static InterruptTargetAnswer prepared(const Routes& routes, const SessionID& session) {
        std::optional<InterruptTargetAnswer> answer;
        routes.prepare(session, [&](InterruptTargetAnswer given) { answer = std::move(given); });
        EXPECT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        // The fallback matches no expected answer, so a callback that never came fails the
        // comparison too.
        return answer.value_or(std::string("no answer"));
    }

    static std::optional<std::string> interrupted(const Routes& routes,
                                                  const SessionInterruptTarget& target) {
        // The outer optional tells whether the callback came, the inner one what it said. A
        // success is an inner nullopt, which a single optional could not tell from silence.
        std::optional<std::optional<std::string>> answer;
        routes.interrupt(target, [&](std::optional<std::string> failure) { answer = std::move(failure); });
        EXPECT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        return answer.value_or("no answer");
    }

    const std::shared_ptr<InterruptingAdapter> adapter = std::make_shared<InterruptingAdapter>();
};

TEST_F(ShellInterruptTest, TheHudAndTheOfficeInterruptAWorkingTurnThroughTheRuntime) {
    withSessions();
    std::vector<SessionInterruptTarget> expected;
    for (const Routes& route : routes()) {
        SCOPED_TRACE(route.surface);
        ASSERT_TRUE(route.prepare && route.interrupt);
        const InterruptTargetAnswer answer = prepared(route, working);
        ASSERT_TRUE(std::holds_alternative<SessionInterruptTarget>(answer));
        const auto& target = std::get<SessionInterruptTarget>(answer);
        EXPECT_EQ(target, (SessionInterruptTarget{working, "turn-1"}));
        EXPECT_EQ(interrupted(route, target), std::nullopt);
        expected.push_back(target);
        // The list grows over both surfaces: one target after the HUD, two after the office.
        EXPECT_EQ(adapter->interrupted(), expected);
    }
}

TEST_F(ShellInterruptTest, WhatCannotBeInterruptedComesBackWithTheReason) {
    withSessions();
    for (const Routes& route : routes()) {
        SCOPED_TRACE(route.surface);
        EXPECT_EQ(prepared(route, idle),
                  InterruptTargetAnswer(
                      std::string("This session is no longer working or cannot be interrupted here.")));
        adapter->refuse = true;
        // The target is written by hand, so prepare is not involved and the failure is the
        // adapter's own. Its text has to reach the surface unchanged.
        EXPECT_EQ(interrupted(route, {working, "turn-1"}), "The tester could not interrupt this turn.");
        adapter->refuse = false;
    }
    EXPECT_TRUE(adapter->interrupted().empty());
}

TEST_F(ShellInterruptTest, WhilePausedNothingReachesTheHarness) {
    AppDelegate& shell = withSessions();
    // Taken before the pause, so the calls below use callbacks handed out while the runtime was
    // still there.
    const std::vector<Routes> before = routes();
    shell.togglePause();
    // The pause is complete only when the shell has finished stopping and the runtime is gone.
    ASSERT_TRUE(pumpUntil([&] { return !shell.stopping() && shell.runtime() == nullptr; }));
    for (const Routes& route : before) {
        SCOPED_TRACE(route.surface);
        EXPECT_EQ(prepared(route, working),
                  InterruptTargetAnswer(std::string("Interrupt is unavailable while monitoring is paused.")));
        EXPECT_EQ(interrupted(route, {working, "turn-1"}),
                  "Interrupt is unavailable while monitoring is paused.");
    }
    EXPECT_TRUE(adapter->interrupted().empty());
}

TEST_F(ShellInterruptTest, ShutdownTellsAnInterruptStillUnderWayToStop) {
    withSessions();
    adapter->waitForStop = true;
    routes().front().interrupt({working, "turn-1"}, [](std::optional<std::string>) {});
    // The adapter has to be inside the call before the shutdown, or there would be no interrupt
    // under way to stop.
    ASSERT_TRUE(adapter->entered.waitUntilEntered());
    // The gate opens only after this returns, so shutdown must not wait for the held interrupt;
    // doing so would block for good.
    delegate->shutdown();
    adapter->entered.release();
    ASSERT_TRUE(pumpUntil([&] { return adapter->waitEnded.load(); }));
    EXPECT_TRUE(adapter->stoppedWhileWaiting);
}

}  // namespace
}  // namespace glim::app
