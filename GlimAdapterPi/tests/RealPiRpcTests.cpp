/*
 * Drives a live pi process through turns that do not end plainly: one interrupted mid-reply, one
 * failed by the server and then continued, and one followed by a hand-off prompt. Each test builds
 * the application before it starts pi and sends a prompt. It then waits, within time limits, for
 * the events the application gathers, and where the events cannot show what was sent it also looks
 * at the requests the fixture's model recorded.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "GlimAdapterPi/Recovery/PiRecoveryProvider.hpp"
#include "GlimAdapterPi/tests/RealPi.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"

// Runs the pinned pi CLI in RPC mode, whose turns can be interrupted, retried, continued and
// handed off, with the application beside it.
namespace glim::pi {
namespace {

using namespace std::chrono_literals;

using RealPiRpcTest = testing::RealPiRpcTest;

bool turnEnded(const AgentEvent& event) {
    return std::holds_alternative<AgentEventKind::TurnEnded>(event.kind.value);
}

// Counts the turn ends that carry one given outcome. Events of other kinds add nothing: a list
// with one Failed and one Completed end gives 1 for each of them and 0 for Aborted.
template <class Outcome>
std::size_t turnsEnded(const std::vector<AgentEvent>& events) {
    std::size_t count = 0;
    for (const AgentEvent& event : events)
        if (const auto* ended = std::get_if<AgentEventKind::TurnEnded>(&event.kind.value))
            count += std::holds_alternative<Outcome>(ended->outcome.value) ? 1 : 0;
    return count;
}

TEST_F(RealPiRpcTest, ASlowTurnIsInterrupted) {
    testing::Application application(configuration());
    startRpc();
    prompt("SLOW");
    std::optional<SessionInterruptTarget> target;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The session's ID is known only from its first event, and interruptTarget may still throw
    // AdapterError after that. Both cases wait 50 ms and try again, while an exception of another
    // type fails the test at once.
    while (!target && std::chrono::steady_clock::now() < deadline) {
        const std::vector<AgentEvent> events = application.events();
        if (!events.empty()) {
            try {
                target = application.adapter->interruptTarget(events.front().session, {});
            } catch (const AdapterError&) {
                std::this_thread::sleep_for(50ms);
            }
        } else {
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_TRUE(target) << "Interrupt was never offered";
    // Interrupt is offered once the turn begins, which can be before pi's request reaches the model.
    while (model->slowReplies() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    // Both loops share the deadline set before the first one, so the 60 seconds cover the two
    // waits together.
    ASSERT_EQ(model->slowReplies(), 1);
    application.adapter->interrupt(*target, {});
    application.eventsUntil<AgentEventKind::TurnEnded>();
    EXPECT_EQ(turnsEnded<TurnOutcome::Aborted>(application.events()), 1u);
    // Aborted must replace the ordinary end of the turn, not come in addition to it.
    EXPECT_EQ(turnsEnded<TurnOutcome::Completed>(application.events()), 0u);
}

TEST_F(RealPiRpcTest, ARetriedServerFailureIsReportedOnceAndContinued) {
    testing::Application application(configuration());
    PiRecoveryProvider provider(configuration());
    startRpc();
    prompt("FAIL500");
    std::optional<SessionRecoveryObservation> failed;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    // The failure is looked for through the provider's observations, not through the application's
    // events, so it has to be polled for.
    while (!failed && std::chrono::steady_clock::now() < deadline) {
        for (const SessionRecoveryObservation& observation : provider.observations({}))
            if (observation.state == "failed") failed = observation;
        if (!failed) std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(failed) << "no failed report";
    EXPECT_EQ(failed->failureKind, RecoveryFailureKind::transient);
    EXPECT_EQ(failed->detail, "Pi provider returned a retryable server error");
    const std::vector<AgentEvent> failure = application.eventsUntil<AgentEventKind::TurnEnded>();
    EXPECT_EQ(turnsEnded<TurnOutcome::Failed>(failure), 1u);
    // The retry sends another request to the model, yet the events above hold a single Failed end.
    EXPECT_GE(model->prompts().size(), 2u) << "pi did not retry";

    provider.deliver(*failed, "continue-1", "Continue now.", {});
    const auto again = std::chrono::steady_clock::now() + 60s;
    // Output can arrive before the turn is over, so the loop tests for the Completed end itself
    // and uses the one-second wait only as its pace.
    while (turnsEnded<TurnOutcome::Completed>(application.events()) == 0 &&
           std::chrono::steady_clock::now() < again)
        application.eventsUntil<AgentEventKind::Output>(1s);
    EXPECT_EQ(turnsEnded<TurnOutcome::Completed>(application.events()), 1u);
    // Still one: the continued turn adds its own end without reporting the earlier failure again.
    EXPECT_EQ(turnsEnded<TurnOutcome::Failed>(application.events()), 1u);
    EXPECT_EQ(model->prompts().back(), "Continue now.");
}

TEST_F(RealPiRpcTest, AHandoffPromptYieldsTheCompletionHandoff) {
    testing::Application application(configuration());
    int asked = 0;
    application.adapter->setCompletionHandoffPolicy(CompletionHandoffPolicy([&asked](const SessionID&) {
        // The first call makes asked 1 and returns the prompt. Later calls return nothing, so the
        // end of the hand-off turn cannot ask for yet another hand-off.
        return ++asked == 1 ? std::optional<std::string>("Summarise for the owner.") : std::nullopt;
    }));
    startRpc();
    prompt("hello");
    const std::vector<AgentEvent> events = application.eventsUntil<AgentEventKind::CompletionHandoff>(60s);
    const std::optional<AgentEvent> handoff = testing::findEvent(events, [](const AgentEvent& event) {
        return std::holds_alternative<AgentEventKind::CompletionHandoff>(event.kind.value);
    });
    ASSERT_TRUE(handoff) << "no completion hand-off";
    // The text is the model's reply to the policy's prompt, not its reply to "hello".
    EXPECT_EQ(std::get<AgentEventKind::CompletionHandoff>(handoff->kind.value).entry.text,
              "ok: Summarise for the owner.");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(testing::findEvent(events, turnEnded));
}

}  // namespace
}  // namespace glim::pi
