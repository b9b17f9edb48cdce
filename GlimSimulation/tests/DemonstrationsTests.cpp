/*
 * Checks the simulated adapter's demonstrations by the events they put on its stream, comparing
 * short descriptions for order and payloads for detail. Time comes from a manual clock that starts
 * at testStart, so timestamps are compared as exact offsets from it. Reading the events takes them
 * off the stream, so a second read shows just what came since. Demonstrations that sleep run on
 * another thread: the test waits until a sleeper is registered, and only then advances the clock.
 */
#include <future>

#include <gtest/gtest.h>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Model/Fingerprint.hpp"
#include "GlimSimulation/tests/SimulationTestSupport.hpp"

namespace glim::sim::testing {
namespace {

using Lines = std::vector<std::string>;

// The list has 16 events: two openers, five runs of two events, the edit's two, and the last run's
// two. Run n, counted from 0, starts at index 2 + 2n up to run 4, which takes 10 and 11; the edit
// takes 12 and 13.
TEST(CircleDemonstration, FailsTheSameRunSixTimesWithOneEditBeforeTheLast) {
    StartedAdapter started;
    started.adapter->startCircleDemo();
    const std::vector<AgentEvent> events = started.events();
    Lines expected = {"started circles-demo", "turn started"};
    for (int run = 0; run < 6; ++run) {
        // The edit goes in just ahead of the last run, so five failures come before it and one
        // after.
        if (run == 5) expected.insert(expected.end(), {"call edit", "call done edit"});
        expected.insert(expected.end(), {"call bash", "call done bash"});
    }
    EXPECT_EQ(describeAll(events), expected);
    EXPECT_EQ(events[0].timestamp, testStart.advanced(-1860));
    EXPECT_EQ(events[1].timestamp, testStart.advanced(-1860));
    // The edit lies between runs 4 and 5 in time, and so in the list.
    EXPECT_EQ(events[11].timestamp, testStart.advanced(-240));
    // The edit starts at -62 and ends at -60, the same two seconds that the loop below expects of
    // every call.
    EXPECT_EQ(events[12].timestamp, testStart.advanced(-62));
    EXPECT_EQ(events[13].timestamp, testStart.advanced(-60));
    // From index 2 on, starts and ends alternate, so a step of two keeps each start beside its own
    // end.
    for (std::size_t index = 2; index < events.size(); index += 2) {
        const auto* start = payload<AgentEventKind::ToolCallStarted>(events[index]);
        const auto* end = payload<AgentEventKind::ToolCallFinished>(events[index + 1]);
        ASSERT_TRUE(start && end);
        EXPECT_EQ(events[index + 1].timestamp.secondsSince(events[index].timestamp), 2);
        // The edit shares the timing rule but has neither the command nor the failure, so the
        // fingerprint checks are skipped for it.
        if (start->call.rawName == "edit") continue;
        // Equal arguments and equal failures in all six runs are what make them the same run
        // repeated; a change in either text would give another fingerprint.
        EXPECT_EQ(start->call.argumentsFingerprint, fingerprint("swift test --filter DocsTests"));
        EXPECT_EQ(start->call.failureFingerprint, fingerprint("LinkTests: the handbook link was not found"));
        EXPECT_EQ(end->outcome,
                  (ToolOutcome{ToolOutcome::Failed{"LinkTests: the handbook link was not found"}}));
    }
    // Getting a target without a throw shows that the demonstration also registered a turn that
    // can be interrupted.
    EXPECT_NO_THROW(started.adapter->interruptTarget(events[0].session, {}));
}

// The adapter is never started here, so the turn has to be found through interruptTarget and not
// through events.
TEST(CircleDemonstration, StoresItsTurnEvenWithoutAStream) {
    auto clock = std::make_shared<ManualClock>(testStart);
    auto adapter = SimulatedAdapter::make(simulatedIdentity("sim-injectable"), true, std::nullopt, clock);
    const SessionID session{HarnessID{"sim-injectable"}, "circles-demo"};
    adapter->startCircleDemo();
    const SessionInterruptTarget target = adapter->interruptTarget(session, {});
    EXPECT_EQ(target.session, session);
    EXPECT_FALSE(target.token.empty());
    // The stored turn is the one an interrupt ends, and then none is left.
    adapter->interrupt(target, {});
    EXPECT_EQ(failureText([&] { adapter->interruptTarget(session, {}); }),
              "Interrupt is unavailable for this simulated session.");
}

// Five sessions give two events each, so session n has its second event at 2n + 1. For the first
// three, that event is the approval.
TEST(ReminderDemonstration, ThreeApprovalsNamedByTheirSessionWaitFromNow) {
    StartedAdapter started;
    started.adapter->startReminderDemo();
    const std::vector<AgentEvent> events = started.events();
    ASSERT_EQ(events.size(), 10u);
    for (std::size_t task = 0; task < 5; ++task) {
        const AgentEvent& second = events[task * 2 + 1];
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(second.session.native.rfind("reminders-" + std::to_string(task) + "-", 0), 0u);
        const auto* blocked = payload<AgentEventKind::Blocked>(second);
        EXPECT_EQ(blocked != nullptr, task < 3);
        if (blocked) {
            // The approval's id equals its session's id, so either one leads to the other.
            EXPECT_EQ(blocked->request.id.rawValue, second.session.native);
            EXPECT_EQ(blocked->request.requestedAt, testStart);
            EXPECT_FALSE(blocked->request.whereToGo);
        }
    }
    // Index 4 is the first event of session 2, since 2 * 2 = 4.
    EXPECT_EQ(payload<AgentEventKind::SessionStarted>(events[4])->info.title, "Docs pass");
}

// The script is loaded from the approval's own shell command, so the line numbers in the findings
// refer to what the owner would be shown.
TEST(ExplainDemonstration, WaitsWithAnEightyLineScript) {
    StartedAdapter started;
    started.adapter->startExplainDemo();
    const std::vector<AgentEvent> events = started.events();
    ASSERT_EQ(describeAll(events), (Lines{"started explain-demo", "blocked explain-demo"}));
    const ApprovalRequest& request = payload<AgentEventKind::Blocked>(events[1])->request;
    const ScriptSource source = ScriptSource::load(*request.shellCommand, std::nullopt, std::nullopt, {});
    // The explanation sleeps on the manual clock, so calling it on this thread would block before
    // the clock could be advanced.
    auto explanation =
        std::async(std::launch::async, [&] { return started.adapter->explainScript(source, {}); });
    // Advancing before the sleeper is registered could leave it waiting for a time that never
    // comes.
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    started.clock->advance(2s);
    const ScriptExplanation result = explanation.get();
    EXPECT_TRUE(result.summary.ends_with(" (80 lines)."));
    using Finding = ScriptExplanation::Finding;
    EXPECT_EQ(result.findings, (std::vector<Finding>{{Finding::Kind::reads, {3}, "Opens a file."},
                                                     {Finding::Kind::writes, {79}, "Writes data."}}));
}

// The directory has to reach two places: the session's information and the approval's pointer to
// where it can be answered. The expected id reads rule-rule-session because a prefix is put before
// the given rule-session.
TEST(RuleDemonstration, AsksToRunTestsInTheGivenDirectory) {
    StartedAdapter started;
    const sys::Url directory = fileLocation("/work/rules");
    started.adapter->startRuleDemo("rule-session", directory);
    const std::vector<AgentEvent> events = started.events();
    ASSERT_EQ(describeAll(events), (Lines{"started rule-session", "blocked rule-rule-session"}));
    const ApprovalRequest& request = payload<AgentEventKind::Blocked>(events[1])->request;
    EXPECT_EQ(request.whereToGo->workingDirectory, directory);
    EXPECT_EQ(payload<AgentEventKind::SessionStarted>(events[0])->info.workingDirectory, directory);
}

TEST(QueueHistoryDemonstration, LeavesTenWaitingTheOldestAHundredSecondsBack) {
    StartedAdapter started;
    started.adapter->runQueueHistoryDemo();
    const std::vector<AgentEvent> events = started.events();
    ASSERT_EQ(events.size(), 15u);
    // Replays the events as a queue: a block adds its approval and an unblock removes it, so what
    // is left at the end is still waiting.
    std::map<ApprovalID, Date> waiting;
    for (const AgentEvent& event : events) {
        if (const auto* blocked = payload<AgentEventKind::Blocked>(event))
            waiting[blocked->request.id] = blocked->request.requestedAt;
        if (const auto* unblocked = payload<AgentEventKind::Unblocked>(event)) waiting.erase(unblocked->id);
    }
    ASSERT_EQ(waiting.size(), 10u);
    // Starting from testStart, the minimum can only move back, so this finds the oldest request
    // but would not notice one dated later than the start.
    Date oldest = testStart;
    for (const auto& [id, at] : waiting) oldest = std::min(oldest, at);
    EXPECT_EQ(oldest, testStart.advanced(-100));
    // The two endings differ in kind: the approval at index 12 ran out of time, while the one at
    // index 14 was given up.
    const auto* timedOut = payload<AgentEventKind::Unblocked>(events[12]);
    const auto* relinquished = payload<AgentEventKind::Unblocked>(events[14]);
    ASSERT_TRUE(timedOut && relinquished);
    EXPECT_TRUE(timedOut->id.rawValue.ends_with("-history-10"));
    EXPECT_EQ(timedOut->resolution, ApprovalResolution{ApprovalResolution::TimedOut{}});
    EXPECT_EQ(relinquished->resolution, ApprovalResolution{ApprovalResolution::Relinquished{}});
}

// With no policy set, the run ends after a single sleep, so one advance of 400 ms is enough for
// get() to return.
TEST(SettlingDemonstration, EndsAfterFourTenthsWithoutAPolicy) {
    StartedAdapter started;
    auto run = std::async(std::launch::async, [&] { started.adapter->runSettlingDemo(); });
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    // This read also empties the stream, which is why the next one holds just the two closing
    // events.
    EXPECT_EQ(started.lines(), (Lines{"started sim-injectable-settling", "turn started", "call Edit"}));
    started.clock->advance(400ms);
    run.get();
    const std::vector<AgentEvent> rest = started.events();
    EXPECT_EQ(describeAll(rest), (Lines{"call done Edit", "turn completed"}));
    EXPECT_EQ(rest.back().timestamp, testStart.advanced(0.4));
}

TEST(SettlingDemonstration, HandsOffSixTenthsLaterWhenThePolicyAsks) {
    StartedAdapter started;
    // Must be set before the run starts, as the run has to find it when the turn ends.
    started.adapter->setCompletionHandoffPolicy(CompletionHandoffPolicy(
        [](const SessionID&) { return std::optional<std::string>("Prepare a handoff."); }));
    auto run = std::async(std::launch::async, [&] { started.adapter->runSettlingDemo(); });
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    // Takes the three opening events away, so that awaitEvent below begins with the end of the
    // edit.
    EXPECT_EQ(started.events().size(), 3u);
    started.clock->advance(400ms);
    // The other thread is still emitting after the advance, so each event is awaited; reading
    // whatever is there could come too early.
    for (const char* expected : {"call done Edit", "turn completed"}) {
        std::optional<AgentEvent> event = started.awaitEvent();
        ASSERT_TRUE(event);
        EXPECT_EQ(describe(*event), expected);
    }
    // The turn's end is yielded before the second wait begins.
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    // Tests the edge of the second wait: nothing at 599 ms, the hand-off at 600. With the first
    // 400 ms, that puts it 1.0 second after the start.
    started.clock->advance(599ms);
    EXPECT_EQ(started.events().size(), 0u);
    started.clock->advance(1ms);
    run.get();
    const std::vector<AgentEvent> handoff = started.events();
    ASSERT_EQ(handoff.size(), 1u);
    EXPECT_TRUE(describe(handoff[0]).starts_with("handoff Finished the office motion pass"));
    EXPECT_EQ(handoff[0].timestamp, testStart.advanced(1.0));
}

// A policy that returns no prompt behaves like no policy: three events before the sleep and two
// after it make five. The run also has to finish after one advance, because a second sleep would
// leave get() blocked.
TEST(SettlingDemonstration, APolicyWithoutAPromptForTheSessionEndsAtTheTurn) {
    StartedAdapter started;
    started.adapter->setCompletionHandoffPolicy(
        CompletionHandoffPolicy([](const SessionID&) { return std::optional<std::string>(); }));
    auto run = std::async(std::launch::async, [&] { started.adapter->runSettlingDemo(); });
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    started.clock->advance(400ms);
    run.get();
    EXPECT_EQ(started.events().size(), 5u);
}

TEST(FullHouseDemonstration, FillsTheOfficeBeyondItsDesks) {
    StartedAdapter started;
    started.adapter->runFullHouseDemo();
    const std::vector<AgentEvent> events = started.events();
    // Holds the last known state by session: later events overwrite earlier ones, so one that
    // starts and then blocks counts as waiting. An event matching none of the prefixes leaves the
    // state as it was.
    std::map<std::string, std::string> stateBySession;
    for (const AgentEvent& event : events) {
        const std::string line = describe(event);
        std::string& state = stateBySession[event.session.native];
        if (line.starts_with("started"))
            state = "idle";
        else if (line.starts_with("call"))
            state = "typing";
        else if (line.starts_with("blocked"))
            state = "waiting";
        else if (line.starts_with("errored"))
            state = "errored";
    }
    std::map<std::string, int> counts;
    for (const auto& [session, state] : stateBySession) ++counts[state];
    EXPECT_EQ(stateBySession.size(), 27u);
    // The four counts add up to the sessions: 7 + 2 + 13 + 5 = 27.
    EXPECT_EQ(counts,
              (std::map<std::string, int>{{"typing", 7}, {"waiting", 2}, {"idle", 13}, {"errored", 5}}));
    const auto* front = payload<AgentEventKind::Blocked>(events[15]);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->request.id.rawValue, "sim-injectable-full-house-blocked-front-approval");
    EXPECT_EQ(front->request.requestedAt, testStart.advanced(-90));
}

// The second argument is the age in seconds: 3600 moves the stale session's two events back one
// hour, while the live session stays at testStart.
TEST(FreshnessDemonstration, ReplaysTheStaleSessionAnHourBack) {
    StartedAdapter started;
    started.adapter->runFreshnessDemo(std::nullopt, 3600);
    const std::vector<AgentEvent> events = started.events();
    ASSERT_EQ(describeAll(events), (Lines{"started sim-injectable-live", "call Edit",
                                          "started sim-injectable-stale", "turn started"}));
    EXPECT_EQ(events[1].nativeKind, "PreToolUse");
    EXPECT_EQ(events[1].timestamp, testStart);
    EXPECT_EQ(events[1].delivery, Delivery::live);
    for (const AgentEvent* stale : {&events[2], &events[3]}) {
        EXPECT_EQ(stale->timestamp, testStart.advanced(-3600));
        EXPECT_EQ(stale->delivery, Delivery::replayed);
        // Only the event's own time is moved back. It is still observed now, and that gap together
        // with the replayed mark tells old news from new.
        EXPECT_EQ(stale->observedAt, testStart);
    }
    EXPECT_EQ(payload<AgentEventKind::SessionStarted>(events[2])->info.startedAt, testStart.advanced(-3600));
    EXPECT_EQ(events[3].nativeKind, "UserPromptSubmit");
}

// The stream is opened after the demonstrations have run, so an event that had been kept for later
// delivery would show up here.
TEST(Demonstrations, WithoutAStreamTheyEmitNothing) {
    auto adapter = SimulatedAdapter::make(simulatedIdentity("sim-injectable"), true);
    adapter->startReminderDemo();
    adapter->startExplainDemo();
    adapter->runQueueHistoryDemo();
    adapter->runFreshnessDemo(std::nullopt, 60);
    adapter->runSettlingDemo();
    adapter->runFullHouseDemo();
    auto stream = adapter->start({});
    EXPECT_EQ(drain(stream).size(), 0u);
}

}  // namespace
}  // namespace glim::sim::testing
