/*
 * Checks the detection of an agent going in circles: a command that keeps failing, a call repeated
 * with the same arguments, or a long stretch without file paths. A helper feeds timed events for
 * one session into a CirclesState, which keeps a CirclesTurn per session, and the tests read back
 * either the stored turn or the note derived from it. A turn has to be started before its calls
 * count, and a finish has to follow a start with the same call id. Times are seconds after a
 * common start.
 */
#include "GlimCore/Circles/CirclesNote.hpp"
#include "GlimCore/Circles/CirclesState.hpp"
#include "GlimCore/Circles/CirclesTurn.hpp"
#include "GlimCore/Model/Fingerprint.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim {
namespace {

using Kind = CirclesNote::Run::Kind;

const SessionID session{{"claude-code"}, "s1"};
const Date start{1000};

// Tool outcomes are always declared here, because the state tracks nothing for a harness that does
// not report them.
AdapterCapabilities capabilities(bool reportsFilePaths) {
    AdapterCapabilities result;
    result.reportsToolOutcomes = true;
    result.reportsFilePaths = reportsFilePaths;
    return result;
}

// The braces around the kind accept a single event alternative as well as a complete
// AgentEventKind, which the test of turn endings passes in. Inside this template, Kind is the
// parameter and hides the alias declared above.
template <class Kind>
AgentEvent event(Kind kind, Date at, Delivery delivery = Delivery::live) {
    return {.session = session,
            .kind = {std::move(kind)},
            .timestamp = at,
            .observedAt = at,
            .delivery = delivery};
}

// No arguments fingerprint is set, so calls made this way can count as failing runs of a command
// but not as repeated calls.
ToolCall shell(std::string command) {
    return {.rawName = "Bash", .activity = Activity::instrumenting, .shellCommand = std::move(command)};
}

// The counterpart of shell: it has an arguments fingerprint but no shell command, so such calls
// can count as repeated but not as failing runs of a command.
ToolCall tool(std::string name, std::string arguments) {
    return {.rawName = std::move(name), .argumentsFingerprint = fingerprint(arguments)};
}

// Drives one session's turn through a store-owned state the way the store feeds it.
struct Session {
    CirclesState state{};
    std::optional<AdapterCapabilities> harness = capabilities(true);
    int nextCall = 0;

    // The turn begins at once, so the tests can feed calls straight away and give times relative
    // to start.
    explicit Session(CirclesThresholds thresholds = {}) : state(thresholds) {
        feed(AgentEventKind::TurnStarted{}, start);
    }

    template <class Kind>
    void feed(Kind kind, Date at, Delivery delivery = Delivery::live) {
        state.track(event(std::move(kind), at, delivery), AgentPresence::present, harness);
    }

    // Starts and finishes one call `seconds` after the turn began.
    void call(ToolCall started, ToolOutcome outcome, double seconds, std::optional<std::string> failure = {},
              std::vector<std::string> finishedFiles = {}) {
        // A fresh id per call matters, because a second finish under an id that was already
        // recorded is dropped.
        started.callID = "call-" + std::to_string(nextCall++);
        // Copied after the id is set, so that the finish matches its start. The finish then gets
        // its own file paths, an empty list by default, so paths given in the call itself reach
        // the state through the start event alone.
        ToolCall finished = started;
        finished.failureFingerprint = std::move(failure);
        finished.filePaths = std::move(finishedFiles);
        // Start and finish share one timestamp, so elapsed times in the expected notes follow
        // directly from the seconds passed in.
        feed(AgentEventKind::ToolCallStarted{started}, start.advanced(seconds));
        feed(AgentEventKind::ToolCallFinished{finished, std::move(outcome)}, start.advanced(seconds));
    }
    // The default fingerprint is the same for each failure, which makes a run count as having the
    // same error; passing nullopt leaves the error unknown.
    void fail(ToolCall started, double seconds, std::optional<std::string> failure = "exit 1") {
        call(std::move(started), {ToolOutcome::Failed{"error"}}, seconds, std::move(failure));
    }
    void succeed(ToolCall started, double seconds) {
        call(std::move(started), {ToolOutcome::Succeeded{}}, seconds);
    }

    // Points into the state's own map, so look the turn up again after an event that may end or
    // replace it. Null means that no turn is tracked for the session.
    const CirclesTurn* turn() const {
        const auto found = state.turns().find(session);
        return found == state.turns().end() ? nullptr : &found->second;
    }
    // Drops the note's list of latest runs, so tests can compare the reason alone.
    std::optional<CirclesNote::Reason> reason() const {
        const std::optional<CirclesNote> note = state.note(session, harness);
        return note ? std::optional(note->reason) : std::nullopt;
    }
};

TEST(CirclesState, ThresholdsAreValidatedAsOneTriple) {
    // A refused triple is replaced as a whole: {1, 50, 10} gives the defaults 6, 8 and 30 and does
    // not keep the 50 or the 10.
    EXPECT_EQ(CirclesState(CirclesThresholds{1, 50, 10}).thresholds(), CirclesThresholds{});
    EXPECT_EQ(CirclesState(CirclesThresholds{3, 4, 5}).thresholds(), (CirclesThresholds{3, 4, 5}));

    CirclesState state;
    // The return value tells whether the stored thresholds changed, not whether the argument was
    // acceptable. That is why the refused triple further down returns true: it moves the state
    // from {3, 4, 5} back to the defaults.
    EXPECT_FALSE(state.setThresholds({6, 8, 2000}));  // falls back to what is already stored
    EXPECT_EQ(state.thresholds(), CirclesThresholds{});
    EXPECT_TRUE(state.setThresholds({3, 4, 5}));
    EXPECT_FALSE(state.setThresholds({3, 4, 5}));
    EXPECT_TRUE(state.setThresholds({1, 50, 10}));
    EXPECT_EQ(state.thresholds(), CirclesThresholds{});
}

TEST(CirclesTurn, FailingRunsOfOneCommand) {
    // Each step: 'F' the command fails, 'S' it succeeds, 'o' another command fails.
    struct Case {
        std::string steps;
        std::optional<std::int64_t> count;  // of the failed note, none when there is no note
        double elapsed = 0;
    };
    // The default threshold is 6 failures, and steps are 10 seconds apart. In FFFFSFFFFFF the
    // success at 40 restarts the run, so the six failures from 50 to 100 give an elapsed time of
    // 50. In FFoFoFoFF the failures at 0, 10, 30, 50, 70 and 80 give 80.
    const Case cases[] = {
        {"FFFFF", std::nullopt},
        {"FFFFFF", 6, 50},
        {"FFFFFFF", 7, 60},
        {"FFFFSFFFFFF", 6, 50},  // the success restarts the count
        {"FFFFFSFFFFF", std::nullopt},
        {"FFFoFoFFo", std::nullopt},  // the last call is not the failing
                                      // command
        {"FFoFoFoFF", 6, 80},         // other failures in between do not break the run
    };
    for (const Case& c : cases) {
        Session s;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const double at = static_cast<double>(i) * 10;
            if (c.steps[i] == 'F') s.fail(shell("make test"), at);
            if (c.steps[i] == 'S') s.succeed(shell("make test"), at);
            if (c.steps[i] == 'o') s.fail(shell("make lint"), at);
        }
        const std::optional<CirclesNote::Reason> reason = s.reason();
        if (!c.count) {
            EXPECT_FALSE(reason) << c.steps;
            continue;
        }
        ASSERT_TRUE(reason) << c.steps;
        // The last field is true because fail() uses its default fingerprint for each failure
        // here.
        const CirclesNote::Failed expected{"make test", *c.count, c.elapsed, true};
        EXPECT_EQ(*reason, CirclesNote::Reason{expected}) << c.steps;
    }
}

TEST(CirclesTurn, SameErrorComparesEveryFailureFingerprint) {
    // The answer has three states: true when the fingerprints agree, false when they differ, and
    // none as soon as one of them is unknown, even if the others match.
    const std::pair<std::vector<std::optional<std::string>>, std::optional<bool>> cases[] = {
        {{"a", "a", "a"}, true},
        {{"a", "b", "a"}, false},
        {{"a", std::nullopt, "a"}, std::nullopt},
        {{std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
    };
    // Matched to the cases by index, so both lists must keep the same order. No fingerprint and a
    // partly known set read the same in the sentence.
    const std::string sentences[] = {
        "failed 3 times in 20 sec, with the same error each time.",
        "failed 3 times in 20 sec, with different errors.",
        "failed 3 times in 20 sec.",
        "failed 3 times in 20 sec.",
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A threshold of 3 lets the three failures at 0, 10 and 20 seconds produce the note, hence
        // the 20 sec in the sentences.
        Session s({3, 8, 30});
        for (std::size_t run = 0; run < cases[i].first.size(); ++run) {
            s.fail(shell("cargo build"), static_cast<double>(run) * 10, cases[i].first[run]);
        }
        const std::optional<CirclesNote> note = s.state.note(session, s.harness);
        ASSERT_TRUE(note) << i;
        const auto* failed = std::get_if<CirclesNote::Failed>(&note->reason);
        ASSERT_NE(failed, nullptr) << i;
        EXPECT_EQ(failed->sameError, cases[i].second) << i;
        EXPECT_EQ(note->summary(), sentences[i]);
    }
}

TEST(CirclesTurn, RepeatedCallsWithTheSameArguments) {
    struct Case {
        int same;                           // calls of Read with the same arguments, 30 s apart
        std::vector<ToolCall> interleaved;  // calls made before the last one
        std::optional<std::int64_t> count;
    };
    // The default threshold is 8 calls. Calls in between do not break the count, and a call counts
    // only if both the tool name and the arguments match, so seven Reads and one Grep on the same
    // path stay below it.
    const Case cases[] = {
        {7, {}, std::nullopt},
        {8, {}, 8},
        {9, {}, 9},
        {8, {tool("Grep", "{\"path\":\"a\"}"), tool("Read", "{\"path\":\"b\"}")}, 8},
        {7, {tool("Grep", "{\"path\":\"a\"}")}, std::nullopt},  // same arguments, another tool
    };
    for (const Case& c : cases) {
        Session s;
        double at = 0;
        for (int i = 0; i < c.same - 1; ++i, at += 30) s.succeed(tool("Read", "{\"path\":\"a\"}"), at);
        for (const ToolCall& other : c.interleaved) s.succeed(other, at += 1);
        // The loop has already moved the time past its last call. For 8 calls without others, the
        // first seven run at 0 to 180, the loop ends at 210 and the final call is at 240. Since
        // the first call ran at 0, this is also the elapsed time the note reports.
        const double last = at + 30;
        s.succeed(tool("Read", "{\"path\":\"a\"}"), last);
        const std::optional<CirclesNote::Reason> reason = s.reason();
        if (!c.count) {
            EXPECT_FALSE(reason) << c.same;
            continue;
        }
        ASSERT_TRUE(reason);
        EXPECT_EQ(*reason, CirclesNote::Reason(CirclesNote::Repeated{"Read", *c.count, last}));
    }
    Session s;
    // Eight calls would reach the threshold, but two unknown fingerprints are not taken as equal
    // arguments.
    for (int i = 0; i < 8; ++i) s.succeed({.rawName = "Read"}, i);  // no arguments fingerprint
    EXPECT_FALSE(s.reason());
}

TEST(CirclesTurn, FailingRunComesBeforeRepeatedCalls) {
    // Both thresholds are 2, so the same two calls satisfy the failing and the repeated rule, and
    // the test shows which one wins.
    Session s({2, 2, 30});
    ToolCall call = shell("pytest");
    // shell() leaves this unset; without it the repeated rule could not apply and the order of the
    // rules would go unchecked.
    call.argumentsFingerprint = fingerprint("pytest");
    s.fail(call, 0);
    s.fail(call, 5);
    ASSERT_TRUE(s.reason());
    EXPECT_TRUE(std::holds_alternative<CirclesNote::Failed>(*s.reason()));
}

TEST(CirclesTurn, MinutesWithoutFilesByTheCallsOwnTimes) {
    struct Case {
        std::string name;
        std::vector<double> calls;  // seconds after the turn began
        bool reportsFilePaths = true;
        bool nameFile = false;
        std::optional<double> elapsed;
    };
    // The threshold is 30 minutes, or 1800 seconds, counted from the start of the turn to the
    // latest call: calls at 10 and 1800 give 1800, not 1790. One call is not enough, however late
    // it comes. A harness that cannot report paths gets no note, since their absence says nothing
    // there.
    const Case cases[] = {
        {"at the threshold", {10, 1800}, true, false, 1800},
        {"one past", {10, 1801}, true, false, 1801},
        {"just short", {10, 1799.9}, true, false, std::nullopt},
        {"a single call", {1800}, true, false, std::nullopt},
        {"harness without file paths", {10, 1800, 3600}, false, false, std::nullopt},
        {"a call named a file", {10, 1800}, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        Session s;
        s.harness = capabilities(c.reportsFilePaths);
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            // The arguments differ from call to call, so the repeated rule cannot produce a note
            // in place of this one.
            ToolCall call = tool("Search", "query " + std::to_string(i));
            // Only the first call names a file, which is enough to rule out the note for the whole
            // turn.
            if (c.nameFile && i == 0) call.filePaths = {"/work/notes.md"};
            s.succeed(call, c.calls[i]);
        }
        const std::optional<CirclesNote::Reason> reason = s.reason();
        if (!c.elapsed) {
            EXPECT_FALSE(reason) << c.name;
            continue;
        }
        ASSERT_TRUE(reason) << c.name;
        EXPECT_EQ(*reason, CirclesNote::Reason(CirclesNote::NoFiles{*c.elapsed})) << c.name;
    }
}

TEST(CirclesTurn, RunsAreCleanedCutAndKept) {
    Session s;
    // The é is the 300th character but ends at byte 301 in UTF-8. The expected run keeps it whole
    // and puts an ellipsis in place of the tail, so the limit counts characters and not bytes.
    const std::string longCommand = std::string(299, 'x') + "é" + "tail";
    s.succeed(shell(longCommand), 1);
    s.call({.rawName = "Edit", .activity = Activity::typing, .filePaths = {"/a.txt", "/b.txt"}},
           {ToolOutcome::Succeeded{}}, 2);
    s.call({.rawName = "Edit", .activity = Activity::reading}, {ToolOutcome::Succeeded{}}, 3, std::nullopt,
           {"/c.txt"});  // a typing finish is not needed when the start types
    // A failed call is recorded as a failure under its raw name, even though it is a typing call
    // with a path.
    s.call({.rawName = "Write", .activity = Activity::typing, .filePaths = {"/d.txt"}},
           {ToolOutcome::Failed{}}, 4);
    // The operation is preferred to the raw name. Cleaning removes the escape character but leaves
    // the printable [1m, shortens five line breaks to two, and trims the spaces, the tab and the
    // zero-width space at the ends.
    s.succeed({.rawName = "mcp_call", .operation = "  \x1b[1mfirst\n\n\n\n\nsecond\u200b\t "}, 5);
    s.succeed(shell(""), 6);  // an empty command falls back to the raw name

    const CirclesTurn* turn = s.turn();
    ASSERT_NE(turn, nullptr);
    std::vector<CirclesNote::Run> runs;
    for (const CirclesTurn::CompletedCall& call : turn->completed) runs.push_back(call.run);
    const std::vector<CirclesNote::Run> expected = {
        {Kind::run, std::string(299, 'x') + "é…"},
        {Kind::edit, "/a.txt, /b.txt"},
        {Kind::run, "Edit"},
        {Kind::fail, "Write"},
        {Kind::run, "[1mfirst\n\nsecond"},
        {Kind::run, "Bash"},
    };
    EXPECT_EQ(runs, expected);
    // The fingerprint covers the full command, not the shortened text, so long commands that
    // differ only after the cut stay distinct.
    EXPECT_EQ(turn->completed[0].commandFingerprint, fingerprint(longCommand));
    EXPECT_EQ(turn->completed[5].commandFingerprint, std::nullopt);
    EXPECT_TRUE(turn->reportedFile);

    // Eight equal calls reach the default threshold, and the note then lists just the three most
    // recent runs.
    Session three;
    for (int i = 0; i < 8; ++i) three.succeed(tool("Read", "same"), i);
    ASSERT_TRUE(three.state.note(session, three.harness));
    EXPECT_EQ(three.state.note(session, three.harness)->latest,
              (std::vector<CirclesNote::Run>{{Kind::run, "Read"}, {Kind::run, "Read"}, {Kind::run, "Read"}}));
}

TEST(CirclesTurn, FinishesThatAreNotRecorded) {
    Session s;
    ToolCall call = shell("ls");
    call.callID = "c1";
    // Each finish carries time 2, even when its start is fed later with time 3 or 4. Starts and
    // finishes are paired by id, not by time.
    const auto finish = [&](ToolCall finished, ToolOutcome outcome) {
        s.feed(AgentEventKind::ToolCallFinished{std::move(finished), std::move(outcome)}, start.advanced(2));
    };

    finish(call, {ToolOutcome::Succeeded{}});  // no matching start
    s.feed(AgentEventKind::ToolCallStarted{call}, start.advanced(1));
    ToolCall silent = call;
    // A finish that does not report its outcome leaves the call open, so that a later finish with
    // an outcome can still close it.
    silent.outcomeReported = false;
    finish(silent, {ToolOutcome::Succeeded{}});  // stays in flight
    EXPECT_TRUE(s.turn()->inFlight.contains("c1"));
    ToolCall noID = call;
    noID.callID.reset();
    finish(noID, {ToolOutcome::Succeeded{}});
    EXPECT_TRUE(s.turn()->completed.empty());

    // Cancelling closes the call without recording it, which leaves its id free: the same id can
    // start again below and be recorded.
    finish(call, {ToolOutcome::Cancelled{}});
    EXPECT_TRUE(s.turn()->inFlight.empty());
    EXPECT_TRUE(s.turn()->completed.empty());

    s.feed(AgentEventKind::ToolCallStarted{call}, start.advanced(3));
    finish(call, {ToolOutcome::Succeeded{}});
    s.feed(AgentEventKind::ToolCallStarted{call}, start.advanced(4));
    finish(call, {ToolOutcome::Failed{}});  // the id was already recorded
    ASSERT_EQ(s.turn()->completed.size(), 1u);
    EXPECT_FALSE(s.turn()->completed[0].failed);
}

TEST(CirclesTurn, StaysBounded) {
    Session s;
    // One call more than the limit of 300. The oldest, call-0, is dropped and call-1 moves to the
    // front.
    for (int i = 0; i < 301; ++i) s.succeed(tool("Read", std::to_string(i)), i);
    ASSERT_EQ(s.turn()->completed.size(), CirclesTurn::completedLimit);
    EXPECT_EQ(s.turn()->completed.front().id, "call-1");

    // These calls never finish, so they pile up in flight. The limit is again 300, but overflow
    // works differently: the next start clears the whole set and keeps only itself, instead of
    // removing the oldest entry.
    for (int i = 0; i < 300; ++i) {
        s.feed(AgentEventKind::ToolCallStarted{{.rawName = "Read", .callID = "open-" + std::to_string(i)}},
               start.advanced(400));
    }
    EXPECT_EQ(s.turn()->inFlight.size(), 300u);
    s.feed(AgentEventKind::ToolCallStarted{{.rawName = "Read", .callID = "one-more"}}, start.advanced(400));
    EXPECT_EQ(s.turn()->inFlight.size(), 1u);
    EXPECT_TRUE(s.turn()->inFlight.contains("one-more"));
}

TEST(CirclesState, TracksOnlyLiveEventsOfKnownAgentsWithToolOutcomes) {
    struct Case {
        std::string name;
        Delivery delivery;
        AgentPresence agent;
        std::optional<AdapterCapabilities> harness;
        bool dismissable;  // dismissing asks for the agent and the capabilities, not the delivery
    };
    // Left as constructed, so tool outcomes are undeclared; declined says no outright. Neither is
    // tracked.
    AdapterCapabilities silent;
    AdapterCapabilities declined;
    declined.reportsToolOutcomes = false;
    const Case cases[] = {
        {"replayed", Delivery::replayed, AgentPresence::present, capabilities(true), true},
        {"no agent", Delivery::live, AgentPresence::absent, capabilities(true), false},
        {"capabilities unknown", Delivery::live, AgentPresence::present, std::nullopt, false},
        {"outcomes undeclared", Delivery::live, AgentPresence::present, silent, false},
        {"outcomes not reported", Delivery::live, AgentPresence::present, declined, false},
    };
    for (const Case& c : cases) {
        CirclesState state;
        state.track(event(AgentEventKind::TurnStarted{}, start, c.delivery), c.agent, c.harness);
        EXPECT_TRUE(state.turns().empty()) << c.name;
        // No turn was tracked in any of these cases, so a dismissal does not need one to succeed.
        EXPECT_EQ(state.dismiss(session, c.agent, c.harness), c.dismissable) << c.name;
    }

    Session s;
    s.succeed(tool("Read", "a"), 1);
    // A copy, because turn() points at the live entry and would otherwise be compared with itself.
    const CirclesTurn before = *s.turn();
    // Events dated before the turn began are ignored, and so are an older start and a repeated
    // one. Without that, a start delivered twice would wipe the calls already recorded.
    s.feed(AgentEventKind::ToolCallStarted{{.rawName = "Read", .callID = "late"}}, start.advanced(-1));
    s.feed(AgentEventKind::TurnStarted{}, start.advanced(-5));  // older than the turn
    s.feed(AgentEventKind::TurnStarted{}, start);               // the same turn again
    s.feed(AgentEventKind::ToolCallStarted{{.rawName = "Read", .callID = "replayed"}}, start.advanced(2),
           Delivery::replayed);
    EXPECT_EQ(*s.turn(), before);

    // A later start replaces the turn completely, so the calls and the open ids of the previous
    // one are gone.
    s.feed(AgentEventKind::TurnStarted{}, start.advanced(10));
    EXPECT_EQ(*s.turn(), CirclesTurn{.startedAt = start.advanced(10)});
}

TEST(CirclesState, TurnEndsWithTheTurnTheHandoffOrAnError) {
    const AgentEventKind endings[] = {
        {AgentEventKind::TurnEnded{}},
        {AgentEventKind::CompletionHandoff{}},
        {AgentEventKind::Errored{}},
    };
    for (const AgentEventKind& ending : endings) {
        Session s;
        // Ordinary output must leave the turn in place, so that its end below can be put down to
        // the ending event.
        s.feed(AgentEventKind::Output{}, start.advanced(1));
        ASSERT_NE(s.turn(), nullptr);
        s.feed(ending, start.advanced(2));
        EXPECT_EQ(s.turn(), nullptr);
        s.feed(AgentEventKind::ToolCallStarted{{.rawName = "Read", .callID = "c"}}, start.advanced(3));
        EXPECT_EQ(s.turn(), nullptr);  // calls outside a turn are not tracked
    }
}

TEST(CirclesState, DismissalLastsUntilTheSessionEnds) {
    Session s({2, 8, 30});
    // Two failures meet the lowered threshold, so there is a note to dismiss.
    s.fail(shell("make"), 1);
    s.fail(shell("make"), 2);
    ASSERT_TRUE(s.reason());

    // Dismissing drops the tracked turn and also blocks later ones. A second dismissal returns
    // false because it changes nothing.
    EXPECT_TRUE(s.state.dismiss(session, AgentPresence::present, s.harness));
    EXPECT_EQ(s.turn(), nullptr);
    EXPECT_FALSE(s.state.dismiss(session, AgentPresence::present, s.harness));
    s.feed(AgentEventKind::TurnStarted{}, start.advanced(10));
    EXPECT_EQ(s.turn(), nullptr);
    EXPECT_FALSE(s.reason());

    // Relinquishing a session removes its turn but keeps the dismissal; only the ended departure
    // clears it and lets the next start be tracked.
    s.state.endSession(session, SessionDeparture::relinquished);
    s.feed(AgentEventKind::TurnStarted{}, start.advanced(20));
    EXPECT_EQ(s.turn(), nullptr);

    s.state.endSession(session, SessionDeparture::ended);
    EXPECT_TRUE(s.state.dismissed().empty());
    s.feed(AgentEventKind::TurnStarted{}, start.advanced(30));
    EXPECT_NE(s.turn(), nullptr);
    s.state.endSession(session, SessionDeparture::relinquished);
    EXPECT_EQ(s.turn(), nullptr);
}

TEST(CirclesNote, Sentences) {
    // Values are cut, not rounded: 59.9 stays at 59 sec and 250 seconds are 4 min. The last entry
    // comes to 10^19 minutes, more than a signed 64-bit integer holds, so the conversion must not
    // go through one.
    const std::pair<double, std::string> elapsed[] = {
        {0, "under a second"}, {0.5, "under a second"}, {1, "1 sec"},   {59.9, "59 sec"},
        {60, "1 min"},         {119, "1 min"},          {250, "4 min"}, {6e20, "10000000000000000000 min"},
    };
    for (const auto& [seconds, text] : elapsed) EXPECT_EQ(circlesElapsedText(seconds), text) << seconds;

    const std::pair<CirclesNote::Reason, std::string> sentences[] = {
        {CirclesNote::Failed{"make", 7, 250, true},
         "failed 7 times in 4 min, with the same error each time."},
        {CirclesNote::Repeated{"Read", 8, 0.2}, "ran 8 times in under a second with the same arguments."},
        {CirclesNote::NoFiles{1800}, "The harness reported no file paths during 30 min of tool activity."},
    };
    for (const auto& [reason, text] : sentences) EXPECT_EQ((CirclesNote{reason, {}}.summary()), text);

    // Covers each listed kind, so a new one without a matching name in both directions fails here.
    // Names are case-sensitive, as the next check shows.
    for (Kind kind : allCirclesRunKinds) EXPECT_EQ(parseCirclesRunKind(toString(kind)), kind);
    EXPECT_EQ(parseCirclesRunKind("Fail"), std::nullopt);
}

}  // namespace
}  // namespace glim
