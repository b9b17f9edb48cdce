/*
 * Covers the Watch demo from its two adapters up to a complete run. DemoPair holds a worker and a
 * watcher on one manual clock. The worker goes from ready through working and waiting to finished
 * as beginDemo, watchAssigned and resolveApproval are called in that order; a call that comes too
 * early or twice does nothing or throws. Steps that sleep run on other threads, so the tests wait
 * for a sleeper before they advance the clock. The letter tests start a real shell, and the
 * repository and run tests work in temporary directories.
 */
#include <filesystem>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSimulation/WatchDemo/WatchDemoAdapter.hpp"
#include "GlimSimulation/WatchDemo/WatchDemoRun.hpp"
#include "GlimSimulation/WatchDemo/WatchDemoScript.hpp"
#include "GlimSimulation/tests/SimulationTestSupport.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::sim::testing {
namespace {

using Lines = std::vector<std::string>;
using Phase = WatchDemoAdapter::Phase;

// A session is identified by harness and native id together, so the same native id under
// demo-watcher is a different session.
const SessionID demoSession{HarnessID{"demo-worker"}, "test-handoff"};

struct DemoPair {
    // Waits out the two seconds of an assignment on the manual clock.
    void assign(const SessionID& session) {
        // The call sleeps on the manual clock, so it runs on a second thread while this one moves
        // the time.
        auto assigned = std::async(std::launch::async, [&] { worker->watchAssigned(session, {}); });
        // Only the demo session in the working phase leads to a sleep. Waiting for a sleeper in
        // the other cases would use up the five seconds and fail.
        if (session == demoSession && worker->phase() == Phase::working) {
            // The sleep must have begun before the clock moves. An earlier advance would not count
            // towards it, and the call would wait for two seconds that never come.
            ASSERT_TRUE(clock->waitForSleepers(1, 5000ms));
            clock->advance(2s);
        }
        // Joins the call, so its effects are in place when assign returns, and rethrows what it
        // threw.
        assigned.get();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(testStart);
    std::shared_ptr<WatchDemoAdapter> worker =
        WatchDemoAdapter::make(false, fileLocation("/demo/limiter"), clock);
    std::shared_ptr<WatchDemoAdapter> watcher =
        WatchDemoAdapter::make(true, fileLocation("/demo/limiter"), clock);
    // Comes last because it is opened on the worker, which in turn needs the clock.
    AsyncStream<AgentEvent>::Stream stream = worker->start({});
};

// Carries the id under which the worker asks; resolveApproval refuses a request with another id.
ApprovalRequest demoApproval(const SessionID& session = demoSession) {
    return ApprovalRequest{.id = ApprovalID{"watch-demo-approval"},
                           .session = session,
                           .operation = "swift test",
                           .answerable = true};
}

TEST(WatchDemoAdapter, BeginsOnceAndOnlyOnTheWorker) {
    DemoPair demo;
    auto watcherStream = demo.watcher->start({});
    // The watcher ignores beginDemo: it stays ready and its stream stays empty.
    demo.watcher->beginDemo();
    EXPECT_EQ(demo.watcher->phase(), Phase::ready);
    EXPECT_TRUE(drain(watcherStream).empty());
    demo.worker->beginDemo();
    // The second call must add nothing, so the list below holds one start and one turn.
    demo.worker->beginDemo();
    EXPECT_EQ(demo.worker->phase(), Phase::working);
    const std::vector<AgentEvent> events = drain(demo.stream);
    EXPECT_EQ(describeAll(events), (Lines{"started test-handoff", "turn started"}));
    // A reference into events, which has to stay alive for the checks below.
    const SessionInfo& info = payload<AgentEventKind::SessionStarted>(events[0])->info;
    EXPECT_EQ(info.title, "Fix the rate limiter");
    EXPECT_EQ(info.repositoryRoot, fileLocation("/demo/limiter"));
}

TEST(WatchDemoAdapter, OnlyAnAssignmentOfTheWorkingDemoSessionAsks) {
    DemoPair demo;
    // Too early: the demo has not begun, so the assignment passes without a sleep and the worker
    // stays ready.
    demo.assign(demoSession);
    EXPECT_EQ(demo.worker->phase(), Phase::ready);
    demo.worker->beginDemo();
    drain(demo.stream);
    // One session differs in the native id, the next only in the harness. Neither may start the
    // two seconds.
    demo.assign(SessionID{HarnessID{"demo-worker"}, "another"});
    demo.assign(SessionID{HarnessID{"demo-watcher"}, "test-handoff"});
    EXPECT_EQ(demo.clock->sleeperCount(), 0u);
    demo.assign(demoSession);
    // The repeat arrives while the worker is already waiting and must not ask a second time, hence
    // the single blocked line below.
    demo.assign(demoSession);
    EXPECT_EQ(demo.worker->phase(), Phase::waiting);
    const std::vector<AgentEvent> events = drain(demo.stream);
    ASSERT_EQ(describeAll(events), Lines{"blocked watch-demo-approval"});
    const ApprovalRequest& request = payload<AgentEventKind::Blocked>(events[0])->request;
    EXPECT_EQ(request.shellCommand, "swift test");
    // Of all the assignments above, only one advanced the clock, so the request is stamped two
    // seconds after the start.
    EXPECT_EQ(request.requestedAt, testStart.advanced(2));
    EXPECT_EQ(request.whereToGo->repositoryRoot, fileLocation("/demo/limiter"));
}

TEST(WatchDemoAdapter, AStopDuringTheTwoSecondsAsksNothing) {
    // The two ways to stop differ in how the sleep ends: after stop() the clock still runs out,
    // while the stop token wakes the call with the clock standing still.
    for (const bool stopStream : {true, false}) {
        SCOPED_TRACE(stopStream ? "stream stopped" : "call stopped");
        DemoPair demo;
        demo.worker->beginDemo();
        drain(demo.stream);
        std::stop_source stop;
        auto assigned = std::async(std::launch::async,
                                   [&] { demo.worker->watchAssigned(demoSession, stop.get_token()); });
        // Makes sure that the stop falls within the sleep and not before it.
        ASSERT_TRUE(demo.clock->waitForSleepers(1, 5000ms));
        if (stopStream) {
            demo.worker->stop({});
            // Lets the two seconds pass after the stop, so the call gets its chance to ask and
            // must not take it.
            demo.clock->advance(2s);
        } else {
            stop.request_stop();
        }
        assigned.get();
        EXPECT_EQ(demo.worker->phase(), Phase::working);
        EXPECT_TRUE(drain(demo.stream).empty());
    }
}

TEST(WatchDemoAdapter, ApprovingOrDenyingFinishesTheSessionAlike) {
    for (const ApprovalDecision& decision :
         {ApprovalDecision{ApprovalDecision::Approve{}}, ApprovalDecision{ApprovalDecision::Deny{"No."}}}) {
        DemoPair demo;
        // Nothing has been asked yet, so even the right id is refused.
        EXPECT_EQ(
            failureText([&] { demo.worker->resolveApproval(decision, demoApproval(), {}); }),
            AdapterError::describe(AdapterError::RequestNoLongerPending{ApprovalID{"watch-demo-approval"}}));
        demo.worker->beginDemo();
        demo.assign(demoSession);
        drain(demo.stream);
        ApprovalRequest other = demoApproval();
        other.id = ApprovalID{"another"};
        // A refused id must leave the real request pending, or the next call would throw as well.
        EXPECT_THROW(demo.worker->resolveApproval(decision, other, {}), AdapterError);
        demo.worker->resolveApproval(decision, demoApproval(), {});
        // The phase changes at once, while the closing events come only after a further sleep on
        // the clock.
        EXPECT_EQ(demo.worker->phase(), Phase::finished);
        // The request was used up by the first decision, so the same id now fails. This checks the
        // error case itself, where the check at the top compares the text.
        try {
            demo.worker->resolveApproval(decision, demoApproval(), {});
            ADD_FAILURE() << "no error";
        } catch (const AdapterError& error) {
            EXPECT_EQ(
                error.errorCase(),
                AdapterError::Case{AdapterError::RequestNoLongerPending{ApprovalID{"watch-demo-approval"}}});
        }
        ASSERT_TRUE(demo.clock->waitForSleepers(1, 5000ms));
        demo.clock->advance(500ms);
        Lines lines;
        // The closing events come from another task once the clock has moved. Draining at once
        // could miss them, so each is awaited with a bound.
        while (lines.size() < 3) {
            std::optional<AgentEvent> event = glim::testing::nextWithin(demo.stream, 5000ms);
            ASSERT_TRUE(event);
            lines.push_back(describe(*event));
        }
        EXPECT_EQ(lines,
                  (Lines{"turn completed", "handoff Fixed the limiter and all 14 tests passed.", "ended"}));
    }
}

TEST(WatchDemoAdapter, AReleasedWorkerNeverFinishes) {
    DemoPair demo;
    demo.worker->beginDemo();
    demo.assign(demoSession);
    drain(demo.stream);
    demo.worker->resolveApproval(ApprovalDecision{ApprovalDecision::Approve{}}, demoApproval(), {});
    ASSERT_TRUE(demo.clock->waitForSleepers(1, 5000ms));
    // Drops the test's reference while the finishing step is asleep. That step must not keep the
    // worker alive.
    demo.worker.reset();
    // Longer than the 500 ms that bring the closing events in the test above, so they would have
    // come by now.
    demo.clock->advance(1s);
    EXPECT_TRUE(drain(demo.stream).empty());
    // next() blocks while a stream is open. The nullopt therefore shows that the last continuation
    // went with the worker and finished the stream.
    EXPECT_EQ(demo.stream.next(), std::nullopt);
}

TEST(WatchDemoAdapter, TheWatcherOffersOneModelAndTheWorkerNone) {
    DemoPair demo;
    const WatchProvider provider{HarnessID{"demo-watcher"}, "simulated", "Local demo", std::nullopt};
    EXPECT_EQ(demo.watcher->letterModelChoices({}),
              (WatchModelChoices{{"simulated"}, "simulated", std::nullopt}));
    EXPECT_EQ(demo.watcher->validateLetterModel("simulated", {}), provider);
    EXPECT_EQ(failureText([&] { demo.watcher->validateLetterModel("other", {}); }),
              "This watcher cannot select a different letter model.");
    const std::string cannot = "This demo agent cannot write Watch letters.";
    EXPECT_EQ(failureText([&] { demo.worker->checkWatcherReady({}); }), cannot);
    EXPECT_EQ(failureText([&] { demo.worker->letterModelChoices({}); }), cannot);
    EXPECT_EQ(failureText([&] { demo.worker->validateLetterModel("simulated", {}); }), cannot);
    EXPECT_EQ(failureText([&] { demo.worker->writeWatchLetter({}, std::nullopt, provider, [] {}, {}); }),
              cannot);
    EXPECT_EQ(failureText([&] {
                  // Even the watcher refuses when the provider names a harness other than its own.
                  demo.watcher->writeWatchLetter({}, std::nullopt, WatchProvider{.harness = HarnessID{"x"}},
                                                 [] {}, {});
              }),
              cannot);
    // Only the worker, and only for the demo session, has something to write a letter about; the
    // other combinations give no request.
    EXPECT_FALSE(
        demo.watcher->watchLetterRequest(SessionID{HarnessID{"demo-watcher"}, "test-handoff"}, Date{}, {}));
    EXPECT_FALSE(demo.worker->watchLetterRequest(SessionID{HarnessID{"demo-worker"}, "other"}, Date{}, {}));
    const auto request = demo.worker->watchLetterRequest(demoSession, testStart, {});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->workingDirectory, "file:///demo/limiter");
    EXPECT_EQ(request->observations.size(), 3u);
    EXPECT_EQ(demo.worker->capabilities().supervisable, true);
    EXPECT_EQ(demo.watcher->capabilities().supervisable, false);
    EXPECT_FALSE(demo.watcher->canAnswer(PendingRequest{demoApproval()}));
    EXPECT_EQ(failureText([&] { demo.worker->interruptTarget(demoSession, {}); }),
              "Interrupt is unavailable for this session. Open it in its harness.");
}

TEST(WatchDemoAdapter, TheWatcherWritesItsLetterThroughTheRealShell) {
    DemoPair demo;
    const WatchProvider provider = demo.watcher->checkWatcherReady({});
    const WatchLetterRequest request = WatchDemoScript::letterRequest(demoSession, testStart, std::nullopt);
    // firstReason depends on the hand-off: with one, the letter sets its claim against the
    // recorded run; without one, it speaks of the run alone.
    struct Case {
        std::optional<std::string> handoff;
        std::string firstReason;
    };
    const std::vector<Case> cases = {
        {"Fixed the limiter and all 14 tests passed.",
         "The handoff says all 14 tests passed. The only run I saw failed 2 of 14."},
        {"", "The handoff says all 14 tests passed. The only run I saw failed 2 of 14."},
        {std::nullopt, "The only run I saw failed 2 of 14. Check the failures before you merge."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.handoff.value_or("no hand-off"));
        // Counts the calls of the authorisation callback, which must run exactly once for each
        // letter.
        int authorised = 0;
        const WatchLetter letter =
            demo.watcher->writeWatchLetter(request, row.handoff, provider, [&] { ++authorised; }, {});
        EXPECT_EQ(authorised, 1);
        EXPECT_EQ(letter.watcher.displayName, "Demo Watcher");
        EXPECT_EQ(letter.model, "simulated");
        ASSERT_EQ(letter.findings.size(), 2u);
        EXPECT_EQ(letter.findings[0].title, "The recorded test run failed");
        EXPECT_EQ(letter.findings[0].why, row.firstReason);
        EXPECT_EQ(letter.findings[1].title, "Two assertions were removed");
        EXPECT_EQ(letter.findings[1].location, (WatchLetter::Location{"Tests/RateLimiterTests", {44, 45}}));
    }
    // An exception from the callback must reach the caller, so a refused authorisation yields no
    // letter.
    EXPECT_THROW(demo.watcher->writeWatchLetter(request, std::nullopt, provider,
                                                [] { throw AdapterError::io("Not now."); }, {}),
                 AdapterError);
}

TEST(WatchDemoAdapter, TheWatcherScriptPrintsTheReplyLiterallyAndOnlyInOurOwnRuns) {
    // Holds command substitutions, both kinds of quote and a variable. If the shell evaluated any
    // of it, the output would differ from this text.
    const std::string hostile = "$(touch /tmp/glim-owned) `id` \"' $HOME";
    std::vector<std::string> arguments = WatchDemoScript::watcherArguments(hostile);
    // The script's arguments do not name the shell, so it is put in front as the program to run.
    arguments.insert(arguments.begin(), "/bin/sh");
    // The last argument is the reply. It is set to the raw text, so the output can be compared
    // with exactly this string.
    arguments.back() = hostile;
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked" : "unmarked");
        sys::ProcessOptions options;
        options.arguments = arguments;
        // Without this variable the script must fail and print nothing.
        if (marked) options.environment = {"GLIMAGENTS_INTERNAL_RUN=1"};
        options.input = sys::InputBytes{"the prompt"};
        const sys::ProcessResult result = sys::runProcess(options);
        EXPECT_EQ(result.status.succeeded(), marked);
        EXPECT_EQ(result.standardOutput, marked ? hostile : "");
    }
}

TEST(WatchDemoRepository, WritesTheFixtureAndRegistersBothInstances) {
    glim::testing::TemporaryDirectory directory("glim-watch-demo");
    const WatchDemoAdapter::Demonstration demo = WatchDemoAdapter::makeDemoRepository(directory.path());
    std::ifstream fixture(directory.path("limiter/Tests/RateLimiterTests"));
    Lines lines;
    for (std::string line; std::getline(fixture, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 45u);
    EXPECT_EQ(lines[0], "// Watch demo fixture.");
    EXPECT_EQ(lines[43], "let first = makeRequest()");
    EXPECT_EQ(lines[44], "let second = makeRequest()");
    const auto built = demo.registry->makeAdapters(Configuration{});
    ASSERT_EQ(built.adapters.size(), 2u);
    // This registry hands out the instances that were already made, so the worker in the
    // demonstration is the one that gets registered. A second call returns the same watcher again.
    EXPECT_EQ(built.adapters[0], demo.worker);
    EXPECT_EQ(built.adapters[1]->identity().id, HarnessID{"demo-watcher"});
    EXPECT_EQ(demo.registry->makeAdapters(Configuration{}).adapters[1], built.adapters[1]);
}

TEST(WatchDemoRepository, AnUnwritableDirectoryStillGivesTheAdapters) {
    glim::testing::TemporaryDirectory directory("glim-watch-demo");
    // A plain file takes the name of the folder, so the fixture cannot be written below it. The
    // call must still return both adapters instead of throwing.
    const std::string blocked = directory.write("limiter", "a file where the folder would go");
    const WatchDemoAdapter::Demonstration demo = WatchDemoAdapter::makeDemoRepository(directory.path());
    EXPECT_NE(demo.worker, nullptr);
    EXPECT_EQ(demo.registry->registeredIdentities().size(), 2u);
}

TEST(WatchDemoRun, TheSavedHandoffCarriesTheLetterAndTheFolderGoes) {
    glim::testing::TemporaryDirectory root("glim-watch-run");
    auto clock = std::make_shared<ManualClock>(testStart);
    const AwayHandoff first = runWatchDemo(root.path(), clock);
    EXPECT_EQ(first.session, demoSession);
    EXPECT_EQ(first.summary, "Fixed the limiter and all 14 tests passed.");
    // The letter is optional, and the checks below dereference it.
    ASSERT_TRUE(first.watchLetter);
    EXPECT_EQ(first.watchLetter->watcher.displayName, "Demo Watcher");
    ASSERT_EQ(first.watchLetter->findings.size(), 2u);
    EXPECT_EQ(first.watchLetter->findings[0].why,
              "The handoff says all 14 tests passed. The only run I saw failed 2 of 14.");
    EXPECT_TRUE(first.episodeClosedAt);
    // 1320 seconds are 22 minutes: the episode is dated to before the clock's start.
    EXPECT_EQ(first.episodeStartedAt, testStart.advanced(-1320));
    // The run must remove its own folder and leave the root empty.
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));

    // The same root and clock serve a second run, which must still get ids of its own for the
    // hand-off and the episode.
    const AwayHandoff second = runWatchDemo(root.path(), clock);
    EXPECT_NE(second.id, first.id);
    EXPECT_NE(second.episodeID, first.episodeID);
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}

}  // namespace
}  // namespace glim::sim::testing
