/*
 * Drives a SimulatedAdapter directly on a manual clock and checks the calls it records, the events
 * it emits and the errors it throws. The operation tests cross a table of operations with a list
 * of harness configurations, going through one helper that turns an enumerator into the adapter
 * call with fixed request ids. The later tests cover delayed work: a repeated request after a
 * denial, a script explanation and an interrupt. Those keep one order: start the work, wait until
 * something sleeps on the clock, advance it, then look at the result.
 */
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSimulation/tests/SimulationTestSupport.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"

namespace glim::sim::testing {
namespace {

using Lines = std::vector<std::string>;

// The arguments StartedAdapter is built from when a test runs over several harness configurations.
struct Harness {
    std::string id;
    bool resolves;
    // Empty leaves the adapter to its own default. In the table below, empty on sim-injectable
    // still lets a denial's text reach the agent, while false on sim-no-reason suppresses that
    // line for denials but not for a declined question.
    std::optional<bool> deliversReasons;
};

// Position matters: a row's outcomes are read with the same index as this list. Adding, removing
// or moving a harness means changing each outcomes array in step, and its fixed size of 4 as well.
const std::vector<Harness> harnesses = {
    {"sim-injectable", true, std::nullopt},
    {"sim-observe", false, std::nullopt},
    {"sim-no-reason", true, false},
    {"sim-antigravity", false, std::nullopt},
};

// The id a-1 is fixed because tests compare records against it and expect the repeated request to
// be called a-1-retry.
ApprovalRequest approval(const SessionID& session, bool answerable = true) {
    return ApprovalRequest{.id = ApprovalID{"a-1"},
                           .session = session,
                           .operation = "npm test",
                           .shellCommand = "npm test",
                           .summary = "Run tests",
                           .answerable = answerable};
}

InputRequest question(const SessionID& session) {
    return InputRequest{
        .id = InputRequestID{"q-1"}, .session = session, .answerable = true, .blocking = true};
}

enum class Operation {
    approve,
    denyPlain,
    denyWithInstruction,
    answer,
    decline,
    passThrough,
    passThroughUnanswerable
};

// Adds up the four record lists, so a total of 1 also proves that a call was not recorded in a
// second list, and 0 that a refused call left no trace in any of them.
std::size_t recordCount(const SimulatedAdapter& adapter) {
    return adapter.resolved().size() + adapter.answered().size() + adapter.declined().size() +
           adapter.passedThrough().size();
}

// Makes exactly one adapter call per operation. There is no default case, so an enumerator added
// without a case here would fall out of the switch and do nothing.
void perform(SimulatedAdapter& adapter, Operation operation, const SessionID& session) {
    switch (operation) {
        case Operation::approve:
            return adapter.resolveApproval(ApprovalDecision{ApprovalDecision::Approve{}}, approval(session),
                                           {});
        case Operation::denyPlain:
            // Only the text separates this denial from the one with an instruction. The table
            // expects no new turn after this wording but a whole turn after "Use yarn instead.",
            // so changing either string can change the expected events.
            return adapter.resolveApproval(
                ApprovalDecision{ApprovalDecision::Deny{"Denied from the approval queue."}},
                approval(session), {});
        case Operation::denyWithInstruction:
            return adapter.resolveApproval(ApprovalDecision{ApprovalDecision::Deny{"Use yarn instead."}},
                                           approval(session), {});
        case Operation::answer:
            return adapter.answerInput(question(session), InputAnswer{{{"q", {"Yes"}}}, {}}, {});
        case Operation::decline:
            return adapter.declineInput(question(session), "Not now.", {});
        case Operation::passThrough:
            return adapter.passThrough(PendingRequest{approval(session)}, {});
        case Operation::passThroughUnanswerable:
            // Differs from the plain pass-through only in answerable being false, which is enough
            // for the call to be refused even on harnesses that resolve.
            return adapter.passThrough(PendingRequest{approval(session, false)}, {});
    }
}

// Per harness, in the order above: the events that come out, or nullopt when the call throws
// resolutionUnavailable and records nothing.
struct OperationCase {
    const char* name;
    Operation operation;
    // An empty Lines is not the same as nullopt: it stands for a call that succeeds and leaves one
    // record although no event comes out.
    std::array<std::optional<Lines>, 4> outcomes;
};

// The extra turn in which the agent acts on an instruction. On sim-injectable it comes after the
// "output received" line, on sim-no-reason it stands alone.
const Lines followed = {"turn started", "output I will follow that instruction on my next attempt.",
                        "turn completed"};

// Takes the first list by value so that it can be extended, which leaves shared constants such as
// followed unchanged.
Lines concat(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Read a row across the harness list. Denying with an instruction gives four lines on
// sim-injectable (the received text plus the three of followed), an error on sim-observe, three
// lines on sim-no-reason and an error on sim-antigravity.
const std::vector<OperationCase> operationCases = {
    {"approve", Operation::approve, {Lines{}, std::nullopt, Lines{}, std::nullopt}},
    {"deny plainly",
     Operation::denyPlain,
     {Lines{"output received: Denied from the approval queue."}, std::nullopt, Lines{}, std::nullopt}},
    {"deny with an instruction",
     Operation::denyWithInstruction,
     {concat({"output received: Use yarn instead."}, followed), std::nullopt, followed, std::nullopt}},
    {"answer a question", Operation::answer, {Lines{}, std::nullopt, Lines{}, std::nullopt}},
    {"decline a question",
     Operation::decline,
     {Lines{"output received: Not now.", "turn completed"}, std::nullopt,
      Lines{"output received: Not now.", "turn completed"}, std::nullopt}},
    {"pass through", Operation::passThrough, {Lines{}, std::nullopt, Lines{}, std::nullopt}},
    {"pass through an unanswerable request",
     Operation::passThroughUnanswerable,
     {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
};

TEST(SimulatedAdapterOperations, EachHarnessAnswersAsItsFlagsSay) {
    for (const OperationCase& row : operationCases) {
        for (std::size_t index = 0; index < harnesses.size(); ++index) {
            const Harness& harness = harnesses[index];
            // The 7 operations on 4 harnesses make 28 combinations that share the same assertions,
            // so the trace is what tells a reader which one failed.
            SCOPED_TRACE(std::string(row.name) + " on " + harness.id);
            // A new adapter for each combination keeps the record count and the event list down to
            // the effects of a single call.
            StartedAdapter started(harness.id, harness.resolves, harness.deliversReasons);
            const SessionID session{HarnessID{harness.id}, "s1"};
            const std::optional<Lines>& expected = row.outcomes[index];
            if (!expected) {
                try {
                    perform(*started.adapter, row.operation, session);
                    // Reached only when the call did not throw. It notes the failure without
                    // leaving the test, so the checks for records and events below still run.
                    ADD_FAILURE() << "no error";
                } catch (const AdapterError& error) {
                    EXPECT_EQ(error.errorCase(),
                              AdapterError::Case{AdapterError::ResolutionUnavailable{HarnessID{harness.id}}});
                }
                // The refusal has to come before any side effect: neither a record nor an event
                // may remain from the failed call.
                EXPECT_EQ(recordCount(*started.adapter), 0u);
                EXPECT_EQ(started.lines(), Lines{});
                continue;
            }
            perform(*started.adapter, row.operation, session);
            EXPECT_EQ(recordCount(*started.adapter), 1u);
            EXPECT_EQ(started.lines(), *expected);
        }
    }
}

// Makes one call for each of the four record lists on the same adapter, then checks that each list
// pairs the decision or text with the id of the request it was given.
TEST(SimulatedAdapterOperations, RecordsNameTheDecisionAndTheRequest) {
    StartedAdapter started;
    const SessionID session{HarnessID{"sim-injectable"}, "s1"};
    perform(*started.adapter, Operation::denyPlain, session);
    perform(*started.adapter, Operation::answer, session);
    perform(*started.adapter, Operation::decline, session);
    perform(*started.adapter, Operation::passThrough, session);
    // Has to be an ASSERT, because the next lines index the first element.
    ASSERT_EQ(started.adapter->resolved().size(), 1u);
    EXPECT_EQ(started.adapter->resolved()[0].first,
              ApprovalDecision{ApprovalDecision::Deny{"Denied from the approval queue."}});
    EXPECT_EQ(started.adapter->resolved()[0].second, ApprovalID{"a-1"});
    EXPECT_EQ(started.adapter->answered()[0].second, InputRequestID{"q-1"});
    EXPECT_EQ(started.adapter->declined()[0], std::make_pair(std::string("Not now."), InputRequestID{"q-1"}));
    EXPECT_EQ(started.adapter->passedThrough(),
              std::vector<PendingRequestID>{PendingRequestID{ApprovalID{"a-1"}}});
}

TEST(SimulatedAdapterOperations, EventsCarryTheSessionAndTheClocksTime) {
    StartedAdapter started;
    const SessionID session{HarnessID{"sim-injectable"}, "s1"};
    // Moving the clock first makes the expected time differ from testStart, so an event stamped
    // with the adapter's creation time would be noticed.
    started.clock->advance(5s);
    perform(*started.adapter, Operation::decline, session);
    for (const AgentEvent& event : started.events()) {
        EXPECT_EQ(event.session, session);
        EXPECT_EQ(event.timestamp, testStart.advanced(5));
        EXPECT_EQ(event.observedAt, testStart.advanced(5));
        EXPECT_EQ(event.delivery, Delivery::live);
        EXPECT_FALSE(event.nativeKind);
    }
}

// On a started adapter this denial emits four events. Here it is still recorded, and the stream
// opened afterwards is empty, which shows that events are not kept back for a later subscriber.
TEST(SimulatedAdapterOperations, WithoutAStreamEventsAreDroppedAndNothingFails) {
    auto adapter = SimulatedAdapter::make(simulatedIdentity("sim-injectable"), true);
    const SessionID session{HarnessID{"sim-injectable"}, "s1"};
    perform(*adapter, Operation::denyWithInstruction, session);
    EXPECT_EQ(adapter->resolved().size(), 1u);
    auto stream = adapter->start({});
    EXPECT_EQ(describeAll(drain(stream)), Lines{});
}

TEST(SimulatedAdapterOperations, AStoppedStreamFinishesAndLaterEventsAreLost) {
    StartedAdapter started;
    started.adapter->stop({});
    perform(*started.adapter, Operation::decline, SessionID{HarnessID{"sim-injectable"}, "s1"});
    // Nothing was emitted before the stop, so the first read already reports the end. An event
    // from the decline would show up here instead.
    EXPECT_EQ(started.stream.next(), std::nullopt);
}

TEST(SimulatedAdapterOperations, ASecondStartEndsTheFirstStream) {
    StartedAdapter started;
    auto second = started.adapter->start({});
    EXPECT_EQ(started.stream.next(), std::nullopt);
    perform(*started.adapter, Operation::decline, SessionID{HarnessID{"sim-injectable"}, "s1"});
    // Declining emits two events, the received text and the completed turn, and both must arrive
    // on the new stream because the first one has ended.
    EXPECT_EQ(describeAll(drain(second)).size(), 2u);
}

// Denials with an instruction under each owner status: present ones make the agent follow it at
// once, absent ones make it ask again once, a second later.
struct StatusCase {
    const char* name;
    // Empty means that no provider is installed at all, a separate case from a provider that
    // answers available, although both lead to the instruction being followed at once.
    std::optional<OwnerStatus> status;
    bool asksAgain;
};

TEST(SimulatedAdapterOwnerStatus, AnInstructionIsFollowedOrAskedAgainByStatus) {
    const std::vector<StatusCase> cases = {
        {"no provider", std::nullopt, false}, {"available", OwnerStatus::available, false},
        {"busy", OwnerStatus::busy, false},   {"away", OwnerStatus::away, true},
        {"off", OwnerStatus::off, true},
    };
    for (const StatusCase& row : cases) {
        SCOPED_TRACE(row.name);
        StartedAdapter started;
        // The status is copied into the callback, so the provider does not depend on the loop's
        // row.
        if (row.status) started.adapter->setOwnerStatusProvider([status = *row.status] { return status; });
        const SessionID session{HarnessID{"sim-injectable"}, "s1"};
        perform(*started.adapter, Operation::denyWithInstruction, session);
        if (!row.asksAgain) {
            EXPECT_EQ(started.lines(), concat({"output received: Use yarn instead."}, followed));
            continue;
        }
        // lines() takes the events out of the stream, so the later checks in this pass see only
        // what arrives after this point.
        EXPECT_EQ(started.lines(), Lines{"output received: Use yarn instead."});
        // The repeat must already be sleeping before time moves. If the clock advanced first, the
        // sleep would count its second from the later time and the checks at 999 and 1000 ms would
        // not hold.
        ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
        // Tests both sides of the boundary: nothing at 999 ms, the repeated request at exactly
        // 1000 ms.
        started.clock->advance(999ms);
        EXPECT_EQ(started.events().size(), 0u);
        started.clock->advance(1ms);
        // Waits for the event instead of reading what is there, since it need not have arrived by
        // the time advance returns.
        std::optional<AgentEvent> retry = started.awaitEvent();
        ASSERT_TRUE(retry);
        const auto* blocked = payload<AgentEventKind::Blocked>(*retry);
        ASSERT_NE(blocked, nullptr);
        // The new id is the old one with "-retry" added. Session and operation carry over, while
        // the shell command and summary that the first request had are left out.
        EXPECT_EQ(blocked->request.id, ApprovalID{"a-1-retry"});
        EXPECT_EQ(blocked->request.session, session);
        EXPECT_EQ(blocked->request.operation, "npm test");
        EXPECT_FALSE(blocked->request.shellCommand);
        EXPECT_FALSE(blocked->request.summary);
        EXPECT_FALSE(blocked->request.proposedChanges);
        EXPECT_TRUE(blocked->request.answerable);
        // The time is that of the repeat, one second after the start, not that of the denial.
        EXPECT_EQ(blocked->request.requestedAt, testStart.advanced(1));

        // Denies a second time on the same session, again with the id a-1. The agent now ends its
        // turn, and the sleeper count of 0 shows that no further repeat is scheduled.
        perform(*started.adapter, Operation::denyWithInstruction, session);
        EXPECT_EQ(started.lines(), (Lines{"output received: Use yarn instead.", "turn completed"}));
        EXPECT_EQ(started.clock->sleeperCount(), 0u);
    }
}

TEST(SimulatedAdapterOwnerStatus, AReleasedAdapterNeverAsksAgain) {
    StartedAdapter started;
    started.adapter->setOwnerStatusProvider([] { return OwnerStatus::away; });
    perform(*started.adapter, Operation::denyWithInstruction, SessionID{HarnessID{"sim-injectable"}, "s1"});
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    // Releases the adapter while the repeat is still asleep. The 2 seconds that follow are longer
    // than the 1 second delay, so a repeat that survived the release would have had time to fire.
    started.adapter.reset();
    started.clock->advance(2s);
    // Only the event from before the release is left, and the read after it shows that the release
    // also ended the stream.
    EXPECT_EQ(describeAll(drain(started.stream)), Lines{"output received: Use yarn instead."});
    EXPECT_EQ(started.stream.next(), std::nullopt);
}

ScriptSource eightySegments() {
    std::string text;
    for (int line = 1; line <= 80; ++line) {
        if (line > 1) text += "\n";
        if (line == 3)
            text += "data = open('input.txt').read()";
        else if (line == 79)
            text += "Path('output.txt').write_text(data)";
        else
            text += "# step " + std::to_string(line);
    }
    return ScriptSource(text, "Python heredoc", true);
}

TEST(SimulatedAdapterExplain, ReadsTheLiteralPatternsAfterTwoSeconds) {
    StartedAdapter started;
    const ScriptSource source = eightySegments();
    ASSERT_EQ(source.segmentTexts().size(), 80u);
    // explainScript blocks until the clock has moved, so it needs its own thread. A deferred
    // launch would not begin before get() and the wait for a sleeper would run out.
    auto explanation =
        std::async(std::launch::async, [&] { return started.adapter->explainScript(source, {}); });
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    started.clock->advance(2s);
    const ScriptExplanation result = explanation.get();
    // The summary puts the source's label in lower case and counts its segments.
    EXPECT_EQ(result.summary, "Simulated reading of python heredoc (80 lines).");
    using Finding = ScriptExplanation::Finding;
    EXPECT_EQ(result.findings, (std::vector<Finding>{{Finding::Kind::reads, {3}, "Opens a file."},
                                                     {Finding::Kind::writes, {79}, "Writes data."}}));
    EXPECT_EQ(result.couldntTell,
              std::vector<std::string>{"This simulated explanation only recognises a few literal patterns."});
}

TEST(SimulatedAdapterExplain, EveryPatternNamesEachLineHoldingIt) {
    StartedAdapter started;
    const ScriptSource source(
        "import requests, subprocess\nos.unlink(p)\nrequests.get(u)\nsubprocess.run(c)\n"
        "open(a); open(b)\nopen(c)",
        "Shell command", false);
    // The future is declared after the objects the lambda refers to. Its destructor waits for the
    // thread, so they outlive the call even when the test leaves early.
    auto explanation =
        std::async(std::launch::async, [&] { return started.adapter->explainScript(source, {}); });
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    started.clock->advance(2s);
    using Finding = ScriptExplanation::Finding;
    EXPECT_EQ(explanation.get().findings,
              (std::vector<Finding>{{Finding::Kind::reads, {5, 6}, "Opens a file."},
                                    {Finding::Kind::deletes, {2}, "Deletes a file."},
                                    {Finding::Kind::network, {3}, "Makes a network request."},
                                    {Finding::Kind::runs, {4}, "Runs another command."}}));
}

TEST(SimulatedAdapterExplain, ASlowScriptTakesTenSeconds) {
    StartedAdapter started;
    const ScriptSource source("echo EXPLAIN_SLOW", "Shell command", false);
    auto explanation =
        std::async(std::launch::async, [&] { return started.adapter->explainScript(source, {}); });
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    started.clock->advance(2s);
    // After the usual 2 seconds something must still be sleeping. Another 8 seconds bring the
    // total to 10, and only then is the result expected.
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    EXPECT_EQ(explanation.wait_for(0ms), std::future_status::timeout);
    started.clock->advance(8s);
    EXPECT_EQ(explanation.get().summary, "Simulated reading of shell command (1 lines).");
}

TEST(SimulatedAdapterExplain, AStopDuringTheWaitCancels) {
    StartedAdapter started;
    std::stop_source stop;
    const ScriptSource source("echo hi", "Shell command", false);
    auto explanation = std::async(std::launch::async,
                                  [&] { return started.adapter->explainScript(source, stop.get_token()); });
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    // The clock never moves in this test, so the stop request alone has to wake the sleeper. get()
    // then rethrows the worker's exception on this thread.
    stop.request_stop();
    EXPECT_THROW(explanation.get(), CancellationError);
}

TEST(SimulatedAdapterExplain, AHarnessThatDoesNotResolveHasNoExplanation) {
    StartedAdapter started("sim-observe", false);
    EXPECT_FALSE(started.adapter->explainProvider());
    try {
        // Called on the test's own thread without touching the clock, because the refusal comes
        // before any waiting.
        started.adapter->explainScript(ScriptSource("echo hi", "Shell command", false), {});
        ADD_FAILURE() << "no error";
    } catch (const AdapterError& error) {
        EXPECT_EQ(error.description(), "Explanation is unavailable.");
    }
    StartedAdapter resolving;
    EXPECT_EQ(resolving.adapter->explainProvider(),
              (ExplainProvider{HarnessID{"sim-injectable"}, "sim-injectable", "simulated"}));
}

TEST(SimulatedAdapterInterrupt, AbortsTheTurnAQuarterSecondLaterAndOnlyOnce) {
    StartedAdapter started;
    const SessionID session = started.adapter->startInterruptDemo();
    EXPECT_EQ(started.lines(), (Lines{"started interrupt-worker", "turn started"}));
    const SessionInterruptTarget target = started.adapter->interruptTarget(session, {});
    started.adapter->interrupt(target, {});
    // The target is used up once the first interrupt is accepted, even though the abort event is
    // still a quarter of a second away. Asking for a new target in that gap is refused too.
    EXPECT_EQ(failureText([&] { started.adapter->interrupt(target, {}); }), "The simulated turn changed.");
    EXPECT_EQ(failureText([&] { started.adapter->interruptTarget(session, {}); }),
              "Interrupt is unavailable for this simulated session.");
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    // Checks the boundary again: 249 ms is too early, 250 ms delivers the abort.
    started.clock->advance(249ms);
    EXPECT_EQ(started.events().size(), 0u);
    started.clock->advance(1ms);
    std::optional<AgentEvent> aborted = started.awaitEvent();
    ASSERT_TRUE(aborted);
    EXPECT_EQ(describe(*aborted), "turn aborted");
    EXPECT_EQ(aborted->session, session);
}

TEST(SimulatedAdapterInterrupt, ANewTurnMeanwhileKeepsItsTurnOpen) {
    StartedAdapter started;
    const SessionID session = started.adapter->startInterruptDemo();
    started.adapter->interrupt(started.adapter->interruptTarget(session, {}), {});
    // Starts another turn while the first abort is still pending. The delayed step must notice
    // that the turn it was meant for is no longer the current one and leave the new turn alone.
    started.adapter->startInterruptDemo();
    // Two demo starts with two events each. Reading them here empties the stream, so anything seen
    // later would come from the delayed step.
    EXPECT_EQ(started.lines().size(), 4u);
    ASSERT_TRUE(started.clock->waitForSleepers(1, 5000ms));
    started.clock->advance(250ms);
    // A wrongful abort would arrive at once; releasing the adapter then joins the step.
    EXPECT_FALSE(glim::testing::nextWithin(started.stream, 200ms));
    started.adapter.reset();
    EXPECT_EQ(describeAll(drain(started.stream)), Lines{});
}

TEST(SimulatedAdapterInterrupt, ForeignTokensAndHarnessesWithoutInterruptsAreRefused) {
    StartedAdapter started;
    const SessionID session = started.adapter->startInterruptDemo();
    EXPECT_EQ(failureText([&] {
                  // A token that does not match gets the same message as one whose turn has
                  // passed.
                  started.adapter->interrupt({session, "not-the-token"}, {});
              }),
              "The simulated turn changed.");
    StartedAdapter observing("sim-observe", false);
    // The demo session can be started even on a harness that does not resolve. The refusal comes
    // when a target is requested.
    const SessionID watched = observing.adapter->startInterruptDemo();
    EXPECT_EQ(failureText([&] { observing.adapter->interruptTarget(watched, {}); }),
              "Interrupt is unavailable for this simulated session.");
}

TEST(SimulatedAdapterWatch, NoSimulatedHarnessWritesLetters) {
    StartedAdapter started;
    const std::string cannot = "This harness cannot write a Watch letter.";
    EXPECT_EQ(failureText([&] { started.adapter->checkWatcherReady({}); }), cannot);
    EXPECT_EQ(failureText([&] { started.adapter->letterModelChoices({}); }), cannot);
    EXPECT_EQ(failureText([&] { started.adapter->validateLetterModel("simulated", {}); }), cannot);
    EXPECT_EQ(failureText([&] { started.adapter->writeWatchLetter({}, std::nullopt, {}, [] {}, {}); }),
              cannot);
    // Asking for a letter request gives an empty result where the four calls above throw, and the
    // adapter still reports itself available.
    EXPECT_FALSE(started.adapter->watchLetterRequest(SessionID{}, Date{}, {}));
    EXPECT_EQ(started.adapter->availability({}), AdapterAvailability::available("synthetic"));
}

}  // namespace
}  // namespace glim::sim::testing
