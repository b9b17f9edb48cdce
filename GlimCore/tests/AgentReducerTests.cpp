/*
 * Runs an Agent through single events and short histories and compares the results, usually as
 * whole values, so a stray change to another field fails as surely as a missing one. The table
 * tests share one path: build a base agent, put it in the row's starting state, reduce or apply
 * one event, then compare. reduce takes an event kind and a time and makes the state transition.
 * apply takes the whole event, records where it came from, follows the live turn boundary and
 * otherwise has the effect of reduce, except that a replayed compaction start is only recorded.
 * Later tests cover the log limit, turn starts, copying and the values derived from an agent.
 */
#include "GlimCore/Agent/Agent.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "GlimSystem/Url/Url.hpp"

namespace glim {

// Enough of an agent to tell which part of a failed comparison differs.
void PrintTo(const Agent& agent, std::ostream* out) {
    *out << "{state " << agent.state.value.index() << ", lastEventAt "
         << agent.lastEventAt.secondsSinceReferenceDate << ", call "
         << (agent.currentCall ? agent.currentCall->callID.value_or("-") : "none") << ", output [";
    // An outcome is shown only as present or absent, and the file sets further down only by size.
    // Two agents that differ just in those contents print the same text.
    for (const OutputEntry& entry : agent.output) {
        *out << entry.sequence << ":" << toString(entry.kind) << ":" << entry.text
             << (entry.outcome ? "+outcome" : "") << " ";
    }
    *out << "] sequence " << agent.outputSequence << ", turns [";
    // Printed as position@time: "4@2000" is a turn that began after entry 4.
    for (const TurnStart& start : agent.turnStarts)
        *out << start.afterSequence << "@" << start.at.secondsSinceReferenceDate << " ";
    *out << "] files " << agent.touchedFiles.size() << "/" << agent.writtenFiles.size() << ", owed "
         << agent.owed.deniedOperations.size() << "/" << agent.owed.declinedQuestions << ", compaction "
         << agent.compaction.has_value() << ", dismissed " << agent.dismissedAt.has_value() << "}";
}

namespace {

// Set-up happens at 1000 and the event under test at 2000, so a time in the result shows which of
// the two wrote it.
const Date created{1000};
const Date at{2000};

sys::Url fileUrl(const char* text) {
    return sys::parseUrl(text).value();
}

// The working directory lies below the repository root, so a test can see which of the two a
// derived value used. The start counts as unobserved, which the adoption test relies on.
SessionInfo sessionInfo() {
    return SessionInfo{
        .id = {{"codex"}, "s1"},
        .workingDirectory = fileUrl("file:///work/app/src"),
        .repositoryRoot = fileUrl("file:///work/app"),
        .startedAt = created,
        .title = "Old title",
    };
}

// Dismissed, so that every row also checks that reducing clears the dismissal.
Agent baseAgent() {
    Agent agent(sessionInfo(), HarnessID{"codex"}, SpriteVariantID::neutral(), AgentState{AgentState::Idle{}},
                created);
    agent.dismissedAt = created;
    return agent;
}

AgentState working(Activity activity) {
    return {AgentState::Working{activity}};
}

// The sequence is left alone because the agent assigns it on append; expected entries get theirs
// through numbered().
OutputEntry entry(OutputEntry::Kind kind, std::string text,
                  std::optional<std::string> streamID = std::nullopt) {
    return OutputEntry::make(
        {.kind = kind, .text = std::move(text), .timestamp = created, .streamID = streamID});
}

OutputEntry assistant(std::string text, std::optional<std::string> streamID = std::nullopt) {
    return entry(OutputEntry::Kind::assistant, std::move(text), std::move(streamID));
}

// Takes the entry by value, so the caller's copy keeps its own number.
OutputEntry numbered(OutputEntry value, std::int64_t sequence) {
    value.sequence = sequence;
    return value;
}

// Leaving out the operation matters: the log entry then shows the raw name. A call without a
// callID gets an entry without a stream identifier, which a later finish cannot pair with.
ToolCall call(std::string rawName, Activity activity, std::optional<std::string> callID,
              std::vector<std::string> paths = {}, std::optional<std::string> operation = std::nullopt) {
    return ToolCall{.rawName = std::move(rawName),
                    .activity = activity,
                    .operation = std::move(operation),
                    .filePaths = std::move(paths),
                    .callID = std::move(callID)};
}

ApprovalRequest approval(std::string id, std::string operation) {
    return ApprovalRequest{
        .id = {std::move(id)}, .session = sessionInfo().id, .operation = std::move(operation)};
}

InputRequest question(std::string id) {
    return InputRequest{.id = {std::move(id)}, .session = sessionInfo().id};
}

// The start time serves as a label: 5 marks the compaction already in progress and 9 the one that
// arrives.
ContextCompaction compactionAt(double seconds) {
    return ContextCompaction{.trigger = {ContextCompactionTrigger::Automatic{}}, .startedAt = Date{seconds}};
}

using Step = std::function<void(Agent&)>;

// As a set-up it leaves the base agent alone; as an expectation it says that nothing changes
// beyond lastEventAt and the cleared dismissal.
const Step nothing = [](Agent&) {};

// The kind is captured by value because the step runs long after the expression that built it is
// gone. It reduces at the creation time, so entries made during set-up carry 1000, not 2000.
Step reduced(AgentEventKind kind) {
    return [kind](Agent& agent) { agent.reduce(kind, created); };
}

// Steps run in list order on the same agent, so a later one sees and may overwrite what an earlier
// one set.
Step steps(std::vector<Step> all) {
    return [all](Agent& agent) {
        for (const Step& step : all) step(agent);
    };
}

AgentEventKind toolStarted(ToolCall value) {
    return {AgentEventKind::ToolCallStarted{std::move(value)}};
}
AgentEventKind toolFinished(ToolCall value, ToolOutcome outcome) {
    return {AgentEventKind::ToolCallFinished{std::move(value), std::move(outcome)}};
}
AgentEventKind output(OutputEntry value) {
    return {AgentEventKind::Output{std::move(value)}};
}

struct ReduceRow {
    const char* name;
    Step given;
    AgentEventKind kind;
    // Applied to the given agent, with lastEventAt = at and no dismissal, gives the whole
    // expected agent; everything it does not mention must stay as it was.
    Step expect;
};

// The state table of the reducer, one row per kind and per branch.
TEST(AgentReducer, StateTable) {
    // The callID "c1" becomes the log entry's stream identifier, which is how a finish finds its
    // start. The typing activity makes both paths count as written as well as touched.
    const ToolCall edit = call("Edit", Activity::typing, "c1", {"src/a.c", "src/b.c"}, "edit src/a.c");
    // Sets the state, the running call and the compaction together, so a row shows which of the
    // three an event clears and which it leaves.
    const Step busy = [](Agent& agent) {
        agent.state = working(Activity::reading);
        agent.currentCall = call("Read", Activity::reading, "c0");
        agent.compaction = compactionAt(5);
    };
    // Undoes two of the three things busy sets; the row adds the new state itself.
    const Step settled = [](Agent& agent) {
        agent.currentCall.reset();
        agent.compaction.reset();
    };
    // Starts with one denied operation and two declined questions, so adding to them looks
    // different from starting over: a further decline must give 3, not 1.
    const Step owing = [](Agent& agent) { agent.owed = OwedWork{{"git push"}, 2}; };
    const Step blockedOnApproval = [](Agent& agent) {
        agent.state = {AgentState::Blocked{PendingRequest{approval("a1", "rm -rf build")}}};
    };
    const Step blockedOnQuestion = [](Agent& agent) {
        agent.state = {AgentState::Blocked{PendingRequest{question("q1")}}};
    };
    const Step thinking = [](Agent& agent) { agent.state = working(Activity::thinking); };

    // The new value has no model or cost. Replacing it whole must therefore lose "m1" and 1.5,
    // where a field-by-field merge would keep them.
    SessionTelemetry oldTelemetry{.model = "m1", .provider = "p1", .cost = 1.5};
    SessionTelemetry newTelemetry{.provider = "p2", .reportedAt = at};

    // The log entry expected from starting the edit call: its text is the operation, not the raw
    // name, and its timestamp is the event's.
    OutputEntry editEntry = OutputEntry::make({.kind = OutputEntry::Kind::tool,
                                               .text = "edit src/a.c",
                                               .timestamp = at,
                                               .streamID = "c1",
                                               .isFinal = true,
                                               .activity = Activity::typing,
                                               .toolName = "Edit"});
    editEntry.sequence = 1;

    const std::vector<ReduceRow> rows = {
        {"session start idles and forgets owed work; the info is the store's to merge",
         steps({busy, owing}),
         {AgentEventKind::SessionStarted{SessionInfo{.id = {{"codex"}, "other"}, .title = "new"}}},
         [](Agent& agent) {
             // Only the state and the owed work change. The running call and the compaction from
             // busy stay, and so do the old id and title, although the event carries others.
             agent.state = {AgentState::Idle{}};
             agent.owed = {};
         }},
        {"session end changes nothing more", busy, {AgentEventKind::SessionEnded{}}, nothing},
        {"an empty title replaces the old one",
         nothing,
         {AgentEventKind::SessionTitled{""}},
         [](Agent& agent) { agent.info.title = ""; }},
        {"output is numbered and appended", nothing, output(numbered(assistant("hello"), 77)),
         [](Agent& agent) {
             // The incoming number 77 is discarded; numbering comes from the agent's own counter,
             // which goes from 0 to 1.
             agent.output = {numbered(assistant("hello"), 1)};
             agent.outputSequence = 1;
         }},
        {"telemetry is replaced whole",
         [&](Agent& agent) { agent.telemetry = oldTelemetry; },
         {AgentEventKind::Telemetry{newTelemetry}},
         [&](Agent& agent) { agent.telemetry = newTelemetry; }},
        {"a move without a repository root clears the root",
         nothing,
         {AgentEventKind::MovedDirectory{fileUrl("file:///tmp/elsewhere"), std::nullopt}},
         [](Agent& agent) {
             // The old root must go with the old directory, or the session would still be placed
             // under "/work/app" while working in "/tmp/elsewhere".
             agent.info.workingDirectory = fileUrl("file:///tmp/elsewhere");
             agent.info.repositoryRoot.reset();
         }},
        {"a move with a root takes both",
         nothing,
         {AgentEventKind::MovedDirectory{fileUrl("file:///r/x"), fileUrl("file:///r")}},
         [](Agent& agent) {
             agent.info.workingDirectory = fileUrl("file:///r/x");
             agent.info.repositoryRoot = fileUrl("file:///r");
         }},
        {"turn start thinks, records the start and forgets owed work",
         steps({owing, [](Agent& agent) { agent.outputSequence = 4; }}),
         {AgentEventKind::TurnStarted{}},
         [](Agent& agent) {
             // The turn start stores the counter as it stood, 4, so the turn's first entry will be
             // number 5.
             agent.state = working(Activity::thinking);
             agent.turnStarts = {TurnStart{4, at}};
             agent.owed = {};
         }},
        {"completed turn idles and clears call and compaction",
         busy,
         {AgentEventKind::TurnEnded{{TurnOutcome::Completed{}}}},
         steps({settled, [](Agent& agent) { agent.state = {AgentState::Idle{}}; }})},
        {"aborted turn idles and clears call and compaction",
         busy,
         {AgentEventKind::TurnEnded{{TurnOutcome::Aborted{}}}},
         steps({settled, [](Agent& agent) { agent.state = {AgentState::Idle{}}; }})},
        {"failed turn errors with its text as a reported summary",
         busy,
         {AgentEventKind::TurnEnded{{TurnOutcome::Failed{"rate limited"}}}},
         steps({settled,
                [](Agent& agent) {
                    // The turn's text becomes the summary; there is no detail and the last flag is
                    // false, unlike the error event further down, whose report is taken over as it
                    // is.
                    agent.state = {AgentState::Errored{ErrorReport{"rate limited", std::nullopt, false}}};
                }})},
        {"hand-off idles, clears call and compaction and appends",
         busy,
         {AgentEventKind::CompletionHandoff{assistant("All done.")}},
         steps({settled,
                [](Agent& agent) {
                    // With an empty log there is nothing the closing text could repeat, so it is
                    // appended as entry 1.
                    agent.state = {AgentState::Idle{}};
                    agent.output = {numbered(assistant("All done."), 1)};
                    agent.outputSequence = 1;
                }})},
        {"compaction start without one in progress keeps the state",
         [](Agent& agent) { agent.state = working(Activity::reading); },
         {AgentEventKind::ContextCompactionStarted{compactionAt(9)}},
         [](Agent& agent) { agent.compaction = compactionAt(9); }},
        {"the first compaction start wins",
         busy,
         {AgentEventKind::ContextCompactionStarted{compactionAt(9)}},
         nothing},
        {"compaction finish clears it",
         busy,
         {AgentEventKind::ContextCompactionFinished{}},
         [](Agent& agent) { agent.compaction.reset(); }},
        {"tool call start replaces the call, records files and appends a tool entry",
         steps({busy, [](Agent& agent) { agent.touchedFiles = {"README"}; }}), toolStarted([&] {
             // This summary holds nothing but blanks and a control character.
             ToolCall withBlankSummary = edit;
             withBlankSummary.summary = " \t\x1b ";
             return withBlankSummary;
         }()),
         [&](Agent& agent) {
             // The current call keeps the blank summary exactly as received, while the log entry
             // is the same as for a call without one.
             agent.currentCall = edit;
             agent.currentCall->summary = " \t\x1b ";
             // New paths join the ones already held: "README" stays in the touched set and, never
             // having been written, is absent from the written set.
             agent.touchedFiles = {"README", "src/a.c", "src/b.c"};
             agent.writtenFiles = {"src/a.c", "src/b.c"};
             agent.state = working(Activity::typing);
             agent.output = {editEntry};
             agent.outputSequence = 1;
         }},
        {"a call without an operation is shown by its raw name; reading writes nothing", nothing,
         toolStarted(call("Grep", Activity::reading, std::nullopt, {"src"})),
         [](Agent& agent) {
             // A reading call adds its path to the touched files only, so the written set stays
             // empty.
             agent.currentCall = call("Grep", Activity::reading, std::nullopt, {"src"});
             agent.touchedFiles = {"src"};
             agent.state = working(Activity::reading);
             OutputEntry grep = OutputEntry::make({.kind = OutputEntry::Kind::tool,
                                                   .text = "Grep",
                                                   .timestamp = at,
                                                   .isFinal = true,
                                                   .activity = Activity::reading,
                                                   .toolName = "Grep"});
             agent.output = {numbered(grep, 1)};
             agent.outputSequence = 1;
         }},
        {"a finish pairs with its start's entry and clears the call", reduced(toolStarted(edit)),
         toolFinished(edit, {ToolOutcome::Succeeded{}}),
         [](Agent& agent) {
             // The set-up ran before the expected agent was copied, so the entry made by the start
             // is already here. The finish fills in its outcome and end time; number, text and
             // original timestamp stay, and no second entry appears.
             OutputEntry finished = agent.output[0];
             finished.outcome = ToolOutcome{ToolOutcome::Succeeded{}};
             finished.finishedAt = at;
             agent.output = {finished};
             agent.currentCall.reset();
             agent.state = working(Activity::thinking);
         }},
        {"a failed outcome's text is normalised", reduced(toolStarted(edit)),
         toolFinished(edit, {ToolOutcome::Failed{"\n\x1b[31mno such file\n\n\n\nexit 1  "}}),
         [](Agent& agent) {
             OutputEntry finished = agent.output[0];
             // Normalising trims both ends, drops the escape character but keeps the visible
             // "[31m" after it, and shortens the run of four newlines to two.
             finished.outcome = ToolOutcome{ToolOutcome::Failed{"[31mno such file\n\nexit 1"}};
             finished.finishedAt = at;
             agent.output = {finished};
             agent.currentCall.reset();
             agent.state = working(Activity::thinking);
         }},
        {"an unmatched finish keeps another call, its words and the log, and records files",
         steps({reduced(toolStarted(edit)), thinking}),
         toolFinished(call("Write", Activity::typing, "c9", {"new.txt"}), {ToolOutcome::Succeeded{}}),
         [](Agent& agent) {
             // The finish names c9 while c1 is running, so c1 stays current and the activity goes
             // back to that call's typing, not to thinking. The log is untouched because no entry
             // has the stream c9, yet the finished call's file is still recorded.
             agent.touchedFiles.insert("new.txt");
             agent.writtenFiles.insert("new.txt");
             agent.state = working(Activity::typing);
         }},
        {"an unmatched finish leaves a request of the running call waiting",
         steps({reduced(toolStarted(edit)), blockedOnApproval}),
         toolFinished(call("Agent", Activity::conferring, "c9"), {ToolOutcome::Succeeded{}}), nothing},
        {"a finish without an identifier clears a call without one and touches no entry",
         reduced(toolStarted(call("Bash", Activity::instrumenting, std::nullopt, {}, "make"))),
         toolFinished(call("Bash", Activity::instrumenting, std::nullopt), {ToolOutcome::Cancelled{}}),
         [](Agent& agent) {
             // Two calls without identifiers match each other as far as the current call goes. The
             // log entry gets no outcome, since there is no stream identifier to find it by.
             agent.currentCall.reset();
             agent.state = working(Activity::thinking);
         }},
        {"a finish only pairs with a tool entry, not with other output of the stream",
         reduced(output(entry(OutputEntry::Kind::toolOutput, "partial", "c1"))),
         toolFinished(edit, {ToolOutcome::Succeeded{}}),
         [](Agent& agent) {
             // The stream matches but the entry is tool output, so it gets no outcome. With no
             // call running, the state falls to thinking, even though the finished call was a
             // typing one.
             agent.touchedFiles = {"src/a.c", "src/b.c"};
             agent.writtenFiles = {"src/a.c", "src/b.c"};
             agent.state = working(Activity::thinking);
         }},
        {"approval request blocks",
         busy,
         {AgentEventKind::Blocked{approval("a1", "rm -rf build")}},
         [](Agent& agent) {
             // The call and the compaction from busy survive the block, so the approved call can
             // be picked up again afterwards.
             agent.state = {AgentState::Blocked{PendingRequest{approval("a1", "rm -rf build")}}};
         }},
        {"denied by status owes the held request's operation, whatever the identifier, and goes on",
         steps({owing, blockedOnApproval}),
         {AgentEventKind::Unblocked{{"a-other"}, {ApprovalResolution::DeniedByStatus{OwnerStatus::off}}}},
         steps({thinking,
                [](Agent& agent) {
                    // The operation comes from the request the agent is holding, not from the
                    // event, which carries just an identifier and a resolution. It is added to
                    // "git push" and does not replace it.
                    agent.owed.deniedOperations = {"git push", "rm -rf build"};
                }})},
        {"any other resolution owes nothing",
         blockedOnApproval,
         {AgentEventKind::Unblocked{{"a1"}, {ApprovalResolution::Denied{}}}},
         thinking},
        {"denied by status while blocked on a question owes nothing",
         blockedOnQuestion,
         {AgentEventKind::Unblocked{{"a1"}, {ApprovalResolution::DeniedByStatus{OwnerStatus::away}}}},
         thinking},
        {"denied by status while not blocked owes nothing",
         busy,
         {AgentEventKind::Unblocked{{"a1"}, {ApprovalResolution::DeniedByStatus{OwnerStatus::away}}}},
         thinking},
        {"question blocks", nothing, {AgentEventKind::InputRequested{question("q1")}}, blockedOnQuestion},
        {"declined by status counts a question, whatever the state",
         steps({owing, busy}),
         {AgentEventKind::InputResolved{{"q1"}, {InputResolution::DeclinedByStatus{OwnerStatus::off}}}},
         steps({thinking, [](Agent& agent) { agent.owed.declinedQuestions = 3; }})},
        {"an answered question counts nothing",
         blockedOnQuestion,
         {AgentEventKind::InputResolved{{"q1"}, {InputResolution::Answered{}}}},
         thinking},
        {"error clears call and compaction",
         busy,
         {AgentEventKind::Errored{ErrorReport{"crashed", "core dumped", true}}},
         steps({settled,
                [](Agent& agent) {
                    // The report is stored unchanged, detail and flag included.
                    agent.state = {AgentState::Errored{ErrorReport{"crashed", "core dumped", true}}};
                }})},
        {"unknown event changes nothing more", busy, {AgentEventKind::Unknown{}}, nothing},
    };

    // The order matters. The expected agent is copied after the set-up, so it inherits everything
    // the set-up did; then come the two changes common to all rows, and last the row's own, which
    // could override them. Only then does the real agent see the event.
    for (const ReduceRow& row : rows) {
        Agent agent = baseAgent();
        row.given(agent);
        Agent expected = agent;
        expected.lastEventAt = at;
        expected.dismissedAt.reset();
        row.expect(expected);

        agent.reduce(row.kind, at);
        EXPECT_EQ(agent, expected) << row.name;
    }
}

// What each end of a request leaves the session doing, from a session blocked on a1 (or on the
// question q1) while its shell call runs: the harness goes on after an answer, still asks after a
// pass-through, and only an end it gave no outcome for is unknown.
TEST(AgentReducer, EveryResolutionSaysWhatTheSessionDoesNext) {
    using A = ApprovalResolution;
    using I = InputResolution;
    // Its activity is instrumenting, so resuming this call can be told apart from the general
    // fallback to thinking.
    const ToolCall shell = call("Bash", Activity::instrumenting, "c1", {}, "sleep 45; echo done");
    const AgentState unknown{AgentState::Unknown{}};
    const AgentState thinking = working(Activity::thinking);
    // The session stays blocked on the same request, but the request can no longer be answered
    // from here. The visitor clears the flag on whichever kind of request is held.
    const auto handedBack = [](PendingRequest request) {
        std::visit([](auto& held) { held.answerable = false; }, request.value);
        return AgentState{AgentState::Blocked{std::move(request)}};
    };
    ApprovalRequest held = approval("a1", "sleep 45; echo done");
    // Set explicitly so that a pass-through, which turns it to false, makes a visible change.
    held.answerable = true;
    InputRequest asked = question("q1");
    asked.answerable = true;
    const AgentState onApproval{AgentState::Blocked{PendingRequest{held}}};
    const AgentState onQuestion{AgentState::Blocked{PendingRequest{asked}}};

    struct Row {
        const char* name;
        AgentState given;
        bool running;  // the shell call is the current call
        AgentEventKind kind;
        AgentState expected;
    };
    // Approval resumes the running call, or thinking if there is none; a denial, a decline or an
    // answer leads to thinking. A pass-through compares identifiers: a2 leaves the held a1
    // untouched, whereas a denial by status acts whatever the identifier. The remaining ends give
    // unknown, as does a pass-through with no request held.
    const std::vector<Row> rows = {
        {"approved: on the approved call",
         onApproval,
         true,
         {AgentEventKind::Unblocked{{"a1"}, {A::Approved{}}}},
         working(Activity::instrumenting)},
        {"approved without a call: thinking",
         onApproval,
         false,
         {AgentEventKind::Unblocked{{"a1"}, {A::Approved{}}}},
         thinking},
        {"denied", onApproval, true, {AgentEventKind::Unblocked{{"a1"}, {A::Denied{}}}}, thinking},
        {"denied by status",
         onApproval,
         true,
         {AgentEventKind::Unblocked{{"a1"}, {A::DeniedByStatus{OwnerStatus::away}}}},
         thinking},
        {"passed through: waits in the harness",
         onApproval,
         true,
         {AgentEventKind::Unblocked{{"a1"}, {A::PassedThrough{}}}},
         handedBack(PendingRequest{held})},
        {"another request passed through leaves the held one",
         onApproval,
         true,
         {AgentEventKind::Unblocked{{"a2"}, {A::PassedThrough{}}}},
         onApproval},
        {"passed through while not blocked",
         working(Activity::instrumenting),
         true,
         {AgentEventKind::Unblocked{{"a1"}, {A::PassedThrough{}}}},
         unknown},
        {"timed out", onApproval, true, {AgentEventKind::Unblocked{{"a1"}, {A::TimedOut{}}}}, unknown},
        {"taken back", onApproval, true, {AgentEventKind::Unblocked{{"a1"}, {A::Relinquished{}}}}, unknown},
        {"resolved elsewhere",
         onApproval,
         true,
         {AgentEventKind::Unblocked{{"a1"}, {A::ResolvedElsewhere{}}}},
         unknown},
        {"session ended",
         onApproval,
         true,
         {AgentEventKind::Unblocked{{"a1"}, {A::SessionEnded{}}}},
         unknown},
        {"answered", onQuestion, true, {AgentEventKind::InputResolved{{"q1"}, {I::Answered{}}}}, thinking},
        {"declined in the harness",
         onQuestion,
         true,
         {AgentEventKind::InputResolved{{"q1"}, {I::Declined{}}}},
         thinking},
        {"declined by status",
         onQuestion,
         true,
         {AgentEventKind::InputResolved{{"q1"}, {I::DeclinedByStatus{OwnerStatus::off}}}},
         thinking},
        {"question passed through: waits in the harness",
         onQuestion,
         true,
         {AgentEventKind::InputResolved{{"q1"}, {I::PassedThrough{}}}},
         handedBack(PendingRequest{asked})},
        {"question timed out",
         onQuestion,
         true,
         {AgentEventKind::InputResolved{{"q1"}, {I::TimedOut{}}}},
         unknown},
        {"question taken back",
         onQuestion,
         true,
         {AgentEventKind::InputResolved{{"q1"}, {I::Relinquished{}}}},
         unknown},
        {"question resolved elsewhere",
         onQuestion,
         true,
         {AgentEventKind::InputResolved{{"q1"}, {I::ResolvedElsewhere{}}}},
         unknown},
        {"question's session ended",
         onQuestion,
         true,
         {AgentEventKind::InputResolved{{"q1"}, {I::SessionEnded{}}}},
         unknown},
    };
    for (const Row& row : rows) {
        Agent agent = baseAgent();
        // Starting the call sets the state to working, so the row's state has to be assigned
        // afterwards or it would be overwritten.
        if (row.running) agent.reduce({AgentEventKind::ToolCallStarted{shell}}, created);
        agent.state = row.given;
        agent.reduce(row.kind, at);
        EXPECT_EQ(agent.state, row.expected) << row.name;
        // The call keeps running whatever the request's end: only its own finish ends it.
        EXPECT_EQ(agent.currentCall, row.running ? std::optional(shell) : std::nullopt) << row.name;
    }
}

// An entry that repeats a stream identifier takes the place of the earlier one, content and kind
// included, even when other entries and a turn start came in between.
TEST(AgentReducer, StreamedEntriesReplaceInPlaceKeepingTheirNumber) {
    Agent agent = baseAgent();
    agent.appendOutput(assistant("draft", "m1"));
    agent.appendOutput(assistant("between"));
    agent.recordTurnStart(at);
    agent.appendOutput(entry(OutputEntry::Kind::toolOutput, "final", "m1"));

    // The replacement sits in first position under number 1, although it arrived last and has
    // another kind than the draft.
    const OutputLog expected{numbered(entry(OutputEntry::Kind::toolOutput, "final", "m1"), 1),
                             numbered(assistant("between"), 2)};
    EXPECT_EQ(agent.output, expected);
    // Replacing uses up no number, so the counter stays at 2 and the next new stream gets 3. The
    // turn start recorded after entry 2 is unaffected too.
    EXPECT_EQ(agent.outputSequence, 2);
    EXPECT_EQ(agent.turnStarts, (SharedList<TurnStart>{{2, at}}));

    // A stream seen for the first time is appended like any entry.
    agent.appendOutput(assistant("new stream", "m2"));
    EXPECT_EQ(agent.output.back(), numbered(assistant("new stream", "m2"), 3));
}

TEST(AgentReducer, TheEntryAfterTheLimitDropsTheOldestAndStaleTurnStarts) {
    Agent agent = baseAgent();
    // The three turns begin after entries 0, 1 and 2, so their first entries are 1, 2 and 3.
    agent.recordTurnStart(Date{1});
    agent.appendOutput(assistant("first"));
    agent.recordTurnStart(Date{2});
    agent.appendOutput(assistant("second"));
    agent.recordTurnStart(Date{3});
    for (int index = 3; index <= 300; ++index)
        agent.appendOutput(assistant("entry " + std::to_string(index)));
    // Exactly 300 entries fit, and none has been dropped yet.
    ASSERT_EQ(agent.output.size(), 300u);
    EXPECT_EQ(agent.turnStarts.size(), 3u);

    // Entry 301 pushes out entry 1. The turn that began after 0 has lost its first entry and goes
    // too, but numbers are not shifted: the log now runs from 2 to 301.
    agent.appendOutput(assistant("entry 301"));
    EXPECT_EQ(agent.output.size(), 300u);
    EXPECT_EQ(agent.output.front(), numbered(assistant("second"), 2));
    EXPECT_EQ(agent.output.back(), numbered(assistant("entry 301"), 301));
    EXPECT_EQ(agent.outputSequence, 301);
    // The turn that began after entry 1 still has its first entry held, so it stays.
    EXPECT_EQ(agent.turnStarts, (SharedList<TurnStart>{{1, Date{2}}, {2, Date{3}}}));

    // Now entry 2 is gone, and with it the turn that began after 1. The turn that began after 2
    // stays because entry 3 is the oldest one held.
    agent.appendOutput(assistant("entry 302"));
    EXPECT_EQ(agent.turnStarts, (SharedList<TurnStart>{{2, Date{3}}}));
}

TEST(AgentReducer, TurnStarts) {
    Agent agent = baseAgent();
    agent.reduce({AgentEventKind::TurnStarted{}}, Date{10});
    agent.reduce({AgentEventKind::TurnStarted{}}, Date{20});
    // Both starts fall at position 0, so the later one replaces the earlier instead of leaving an
    // empty turn.
    EXPECT_EQ(agent.turnStarts, (SharedList<TurnStart>{{0, Date{20}}})) << "no output between the two";

    agent.reduce(output(assistant("x")), Date{25});
    agent.reduce({AgentEventKind::TurnStarted{}}, Date{30});
    // One entry has arrived since, so this start has its own position, 1, and is added.
    EXPECT_EQ(agent.turnStarts, (SharedList<TurnStart>{{0, Date{20}}, {1, Date{30}}}));

    Agent many = baseAgent();
    // Moving the counter by hand gives 301 distinct positions while the log stays empty. That
    // isolates the limit on turn starts from the pruning that follows dropped entries: the 301st
    // start pushes out the one at position 1.
    for (std::int64_t sequence = 1; sequence <= 301; ++sequence) {
        many.outputSequence = sequence;
        many.recordTurnStart(Date{static_cast<double>(sequence)});
    }
    EXPECT_EQ(many.turnStarts.size(), 300u);
    EXPECT_EQ(many.turnStarts.front(), (TurnStart{2, Date{2}}));
    EXPECT_EQ(many.turnStarts.back(), (TurnStart{301, Date{301}}));

    Agent empty = baseAgent();
    // A position of -5 would be stale against an entry numbered from 1, but an empty log has no
    // oldest entry to compare with.
    empty.turnStarts = {TurnStart{-5, Date{1}}};
    empty.pruneTurnStarts();
    EXPECT_EQ(empty.turnStarts.size(), 1u) << "an empty log prunes nothing";
}

TEST(AgentReducer, HandoffRepeatRule) {
    const Step turn = reduced({AgentEventKind::TurnStarted{}});
    const Step said = reduced(output(assistant("Done.")));
    struct Row {
        const char* name;
        Step given;
        OutputEntry handoff;
        bool appended;
    };
    // A hand-off is dropped only if the log's last entry has the same kind and text and belongs to
    // the current turn. In the row with a second turn start, the last entry is number 1 and the
    // new turn began after 1, so the text belongs to the previous turn and the hand-off is
    // appended. With no turn start held, the last entry counts as current.
    const std::vector<Row> rows = {
        {"repeats the current turn's last entry", steps({turn, said}), assistant("Done."), false},
        {"repeats the last entry with no turn start held", said, assistant("Done."), false},
        {"a different text", steps({turn, said}), assistant("Done!"), true},
        {"the same text of another kind", steps({turn, said}), entry(OutputEntry::Kind::tool, "Done."), true},
        {"the same text after a new turn start without output", steps({turn, said, turn}), assistant("Done."),
         true},
        {"an empty log", nothing, assistant("Done."), true},
    };
    for (const Row& row : rows) {
        Agent agent = baseAgent();
        row.given(agent);
        // The base agent is already idle; without this line the check for idle below would pass
        // even if the hand-off left the state alone.
        agent.state = working(Activity::thinking);
        const std::size_t before = agent.output.size();

        agent.reduce({AgentEventKind::CompletionHandoff{row.handoff}}, at);
        EXPECT_EQ(agent.state, AgentState{AgentState::Idle{}}) << row.name;
        // This must stop the test on failure, because output.back() below needs an entry to exist.
        ASSERT_EQ(agent.output.size(), before + (row.appended ? 1 : 0)) << row.name;
        if (row.appended) {
            EXPECT_EQ(agent.output.back(), numbered(row.handoff, agent.outputSequence)) << row.name;
        }
    }
}

TEST(AgentApply, RecordsTheSignalAndFollowsTheLiveTurnBoundary) {
    using Boundary = std::optional<Agent::TurnBoundary>;
    // An earlier boundary at 5 is in place before each event, so being left alone, being cleared
    // and being set anew at 2000 all look different.
    const Boundary started = Agent::TurnBoundary{Agent::TurnBoundary::Started{Date{5}}};
    const Boundary completedAt = Agent::TurnBoundary{Agent::TurnBoundary::Completed{at}};
    const Boundary startedAt = Agent::TurnBoundary{Agent::TurnBoundary::Started{at}};
    struct Row {
        const char* name;
        AgentEventKind kind;
        Delivery delivery;
        Boundary expected;
    };
    // Only live events move the boundary. A session start clears it, a turn start or a completed
    // turn sets it, and an aborted or failed turn clears it instead of counting as completed.
    // Replays of the same kinds leave it at 5.
    const std::vector<Row> rows = {
        {"live session start clears",
         {AgentEventKind::SessionStarted{sessionInfo()}},
         Delivery::live,
         std::nullopt},
        {"live turn start sets started", {AgentEventKind::TurnStarted{}}, Delivery::live, startedAt},
        {"live completed turn sets completed",
         {AgentEventKind::TurnEnded{{TurnOutcome::Completed{}}}},
         Delivery::live,
         completedAt},
        {"live aborted turn clears",
         {AgentEventKind::TurnEnded{{TurnOutcome::Aborted{}}}},
         Delivery::live,
         std::nullopt},
        {"live failed turn clears",
         {AgentEventKind::TurnEnded{{TurnOutcome::Failed{"x"}}}},
         Delivery::live,
         std::nullopt},
        {"other kinds leave it", {AgentEventKind::SessionTitled{"t"}}, Delivery::live, started},
        {"replayed session start leaves it",
         {AgentEventKind::SessionStarted{sessionInfo()}},
         Delivery::replayed,
         started},
        {"replayed turn start leaves it", {AgentEventKind::TurnStarted{}}, Delivery::replayed, started},
        {"replayed completed turn leaves it",
         {AgentEventKind::TurnEnded{{TurnOutcome::Completed{}}}},
         Delivery::replayed,
         started},
    };
    for (const Row& row : rows) {
        Agent agent = baseAgent();
        agent.liveTurnBoundary = started;
        // A twin that goes through reduce alone; it has to be copied before apply changes the
        // agent.
        Agent reducedOnly = agent;
        reducedOnly.reduce(row.kind, at);

        agent.apply(AgentEvent{.session = agent.id,
                               .kind = row.kind,
                               .timestamp = at,
                               .observedAt = Date{2500},
                               .delivery = row.delivery,
                               .nativeKind = "Native"});
        EXPECT_EQ(agent.liveTurnBoundary, row.expected) << row.name;
        // The signal keeps both times, 2000 for the event and 2500 for its observation, along with
        // the native name and the normalised one.
        EXPECT_EQ(agent.lastSignal,
                  (SignalProvenance{"Native", row.kind.normalisedKind(), at, Date{2500}, row.delivery}))
            << row.name;
        // Apart from the signal and the boundary, applying is reducing.
        reducedOnly.lastSignal = agent.lastSignal;
        // These two fields were checked above, so they are copied across to leave them out of the
        // comparison. The rest must match, including lastEventAt, which reduce set from the
        // event's timestamp and not from its observation time.
        reducedOnly.liveTurnBoundary = agent.liveTurnBoundary;
        EXPECT_EQ(agent, reducedOnly) << row.name;
    }
}

TEST(AgentApply, ReplayedTurnStartStillStartsATurn) {
    Agent agent = baseAgent();
    // The event names no session, yet it takes effect: apply works on the agent it is called on,
    // so picking the right agent is up to the caller.
    agent.apply(
        AgentEvent{.kind = {AgentEventKind::TurnStarted{}}, .timestamp = at, .delivery = Delivery::replayed});
    // A replay still rebuilds state and turn history. Only the live boundary, which speaks of
    // turns seen as they happened, stays unset.
    EXPECT_EQ(agent.state, working(Activity::thinking));
    EXPECT_EQ(agent.turnStarts, (SharedList<TurnStart>{{0, at}}));
    EXPECT_EQ(agent.liveTurnBoundary, std::nullopt);
}

TEST(AgentApply, ReplayedCompactionStartOnlyRecordsTheSignal) {
    Agent agent = baseAgent();
    agent.state = working(Activity::reading);
    Agent expected = agent;

    const AgentEvent event{.kind = {AgentEventKind::ContextCompactionStarted{compactionAt(9)}},
                           .timestamp = at,
                           .observedAt = Date{3000},
                           .delivery = Delivery::replayed};
    agent.apply(event);
    // The event time moves to 2000, the timestamp, not to the observation time 3000. A full reduce
    // would also have cleared the dismissal and stored the compaction.
    expected.lastEventAt = at;
    expected.lastSignal =
        SignalProvenance{std::nullopt, "context compaction started", at, Date{3000}, Delivery::replayed};
    EXPECT_EQ(agent, expected) << "no compaction, dismissal kept";

    // The same event delivered live goes through reduce, so this time the compaction is kept and
    // the dismissal is cleared.
    AgentEvent live = event;
    live.delivery = Delivery::live;
    agent.apply(live);
    EXPECT_EQ(agent.compaction, compactionAt(9));
    EXPECT_EQ(agent.dismissedAt, std::nullopt);
}

TEST(Agent, InitialValues) {
    const Agent agent(sessionInfo(), HarnessID{"codex"}, SpriteVariantID{"v2"},
                      AgentState{AgentState::Working{Activity::reading}}, created);
    EXPECT_EQ(agent.id, sessionInfo().id);
    EXPECT_EQ(agent.info, sessionInfo());
    EXPECT_EQ(agent.spriteVariant, SpriteVariantID{"v2"});
    EXPECT_EQ(agent.state, working(Activity::reading));
    EXPECT_EQ(agent.lastEventAt, created);
    EXPECT_TRUE(agent.output.empty());
    EXPECT_TRUE(agent.turnStarts.empty());
    EXPECT_EQ(agent.outputSequence, 0);
    EXPECT_TRUE(agent.owed.isEmpty());
    EXPECT_FALSE(agent.isPassthrough);
    // An optional in a condition tests for presence, so one expression covers all of them; a
    // failure does not say which one was set.
    EXPECT_FALSE(agent.currentCall || agent.liveTurnBoundary || agent.telemetry || agent.compaction ||
                 agent.lastSignal || agent.dismissedAt);
}

TEST(Agent, CopiesAreIndependentValues) {
    Agent original = baseAgent();
    // Texts count from 0 and sequences from 1, so "entry 319" is number 320. The first 20 entries
    // have been dropped, and the log is at its limit when the copy is made.
    for (int index = 0; index < 320; ++index)
        original.appendOutput(assistant("entry " + std::to_string(index)));
    const Agent snapshot = original;

    // On a full log the start drops the oldest entry and appends one, and the finish then rewrites
    // that entry in place. If the copy shared storage that was changed in place, these steps would
    // show in the snapshot.
    original.reduce(toolStarted(call("Edit", Activity::typing, "c1", {"a"})), at);
    original.reduce(toolFinished(call("Edit", Activity::typing, "c1", {"a"}), {ToolOutcome::Succeeded{}}),
                    at);
    EXPECT_NE(original, snapshot);
    EXPECT_EQ(snapshot.output.size(), 300u);
    EXPECT_EQ(snapshot.output.back(), numbered(assistant("entry 319"), 320));
    EXPECT_FALSE(snapshot.output.back().outcome);

    // Equal histories built apart compare equal.
    Agent rebuilt = baseAgent();
    // The same appends on a fresh agent must compare equal to the copy, so equality rests on
    // contents and not on shared storage.
    for (int index = 0; index < 320; ++index)
        rebuilt.appendOutput(assistant("entry " + std::to_string(index)));
    EXPECT_EQ(rebuilt, snapshot);
}

TEST(Agent, AdoptSessionInfoFillsGapsAndTakesAnObservedStart) {
    const SessionHost hostA{.bundleIdentifier = "kitty.desktop"};
    const SessionHost hostB{.bundleIdentifier = "org.gnome.Terminal.desktop"};
    const SessionID parentA{{"codex"}, "p1"};
    const SessionID parentB{{"codex"}, "p2"};

    // Host, parent and hint are missing here and get filled in. The title and the working
    // directory are already set, so the repeated values for them are ignored. The start moves from
    // 1000 to 1500 because the new one was observed and the held one was not.
    Agent gaps = baseAgent();
    SessionInfo repeat = sessionInfo();
    repeat.host = hostA;
    repeat.parentSessionID = parentA;
    repeat.displayHint = "hint";
    repeat.title = "ignored";
    repeat.workingDirectory = fileUrl("file:///ignored");
    repeat.startedAt = Date{1500};
    repeat.startObserved = true;
    gaps.adoptSessionInfo(repeat);
    SessionInfo expected = sessionInfo();
    expected.host = hostA;
    expected.parentSessionID = parentA;
    expected.displayHint = "hint";
    expected.startedAt = Date{1500};
    expected.startObserved = true;
    EXPECT_EQ(gaps.info, expected);

    // Once an observed start is held, another observed one at 1800 no longer replaces it, and
    // filled fields keep their first value.
    SessionInfo again = repeat;
    again.host = hostB;
    again.parentSessionID = parentB;
    again.displayHint = "other";
    again.startedAt = Date{1800};
    gaps.adoptSessionInfo(again);
    EXPECT_EQ(gaps.info, expected) << "present values and an observed start stay";

    // An unobserved start does not displace the held one, even though neither was observed: 1500
    // is ignored and 1000 stays.
    Agent unobserved = baseAgent();
    SessionInfo notObserved = sessionInfo();
    notObserved.startedAt = Date{1500};
    unobserved.adoptSessionInfo(notObserved);
    EXPECT_EQ(unobserved.info.startedAt, created);
    EXPECT_FALSE(unobserved.info.startObserved);
}

TEST(Agent, RecordHost) {
    const SessionHost first{.bundleIdentifier = "kitty.desktop"};
    const SessionHost second{.bundleIdentifier = "code.desktop", .terminalTTY = "/dev/pts/3"};
    struct Row {
        std::optional<SessionHost> held;
        Agent::HostUpdate update;
        SessionHost expected;
    };
    // keepExisting uses the new host only when none is held; replace takes it either way. The
    // second host also has a terminal, so a merge of the two would not equal either expected
    // value.
    for (const Row& row : std::vector<Row>{{std::nullopt, Agent::HostUpdate::keepExisting, second},
                                           {first, Agent::HostUpdate::keepExisting, first},
                                           {std::nullopt, Agent::HostUpdate::replace, second},
                                           {first, Agent::HostUpdate::replace, second}}) {
        Agent agent = baseAgent();
        agent.info.host = row.held;
        agent.recordHost(second, row.update);
        EXPECT_EQ(agent.info.host, row.expected);
    }
}

TEST(Agent, DerivedValues) {
    Agent agent = baseAgent();
    // The floor is the repository root's path, or the working directory's once the root is gone.
    // Sessions in different folders of one repository therefore share a floor.
    EXPECT_EQ(agent.floor(), FloorID{"/work/app"});
    agent.info.repositoryRoot.reset();
    EXPECT_EQ(agent.floor(), FloorID{"/work/app/src"});

    EXPECT_EQ(agent.modelIdentity(), std::nullopt);
    // Telemetry alone does not make an identity. A model without a provider is enough, and the
    // provider is then left empty.
    agent.telemetry = SessionTelemetry{.contextUsed = 5};
    EXPECT_EQ(agent.modelIdentity(), std::nullopt) << "telemetry without model or provider";
    agent.telemetry = SessionTelemetry{.model = "m"};
    EXPECT_EQ(agent.modelIdentity(), (ModelIdentity{std::nullopt, "m"}));
    agent.telemetry = SessionTelemetry{.model = "m", .provider = "p"};
    EXPECT_EQ(agent.modelIdentity(), (ModelIdentity{"p", "m"}));

    // Counted from lastEventAt, which starts at 1000: 1090 - 1000 = 90.
    EXPECT_DOUBLE_EQ(agent.timeInState(Date{1090}), 90);
    EXPECT_DOUBLE_EQ(agent.signalAge(Date{1090}), 90) << "without a signal, from lastEventAt";
    // The age is measured from when the event happened, 900, and not from when it was observed,
    // 1000, hence 190. The time in state still goes by lastEventAt and stays at 90.
    agent.lastSignal = SignalProvenance{std::nullopt, "titled", Date{900}, Date{1000}, Delivery::live};
    EXPECT_DOUBLE_EQ(agent.signalAge(Date{1090}), 190);
    EXPECT_DOUBLE_EQ(agent.timeInState(Date{1090}), 90);
}

TEST(Agent, LivenessIsFreshUpToAndIncludingTheThreshold) {
    Agent agent = baseAgent();
    agent.lastSignal = SignalProvenance{std::nullopt, "titled", Date{1000}, Date{1000}, Delivery::live};
    // An age of exactly 30 is still fresh; the comparison with the threshold is inclusive.
    EXPECT_EQ(agent.liveness(Date{1030}, 30), Liveness{Liveness::Fresh{}});
    EXPECT_TRUE(agent.liveness(Date{1030}, 30).isFresh());
    // The stale value carries the full age, 30.5, not the 0.5 by which it passes the threshold.
    EXPECT_EQ(agent.liveness(Date{1030.5}, 30), Liveness{Liveness::Stale{30.5}});
    EXPECT_FALSE(agent.liveness(Date{1030.5}, 30).isFresh());
    // The age is -10 here, which lies below the threshold, so a clock that runs behind does not
    // make a session stale.
    EXPECT_EQ(agent.liveness(Date{990}, 30), Liveness{Liveness::Fresh{}}) << "a signal from the future";
}

TEST(AgentState, PriorityAndNeedsHuman) {
    struct Row {
        AgentState state;
        int priority;
        bool needsHuman;
    };
    // Blocked ranks highest at 3, then errored at 2 and working at 1, while idle and unknown share
    // 0. The two that need a human are also the two top ranks, so ordering by priority puts them
    // first.
    for (const Row& row : std::vector<Row>{{working(Activity::typing), 1, false},
                                           {{AgentState::Blocked{PendingRequest{question("q")}}}, 3, true},
                                           {{AgentState::Errored{}}, 2, true},
                                           {{AgentState::Idle{}}, 0, false},
                                           {{AgentState::Unknown{}}, 0, false}}) {
        EXPECT_EQ(row.state.priority(), row.priority) << row.state.value.index();
        EXPECT_EQ(row.state.needsHuman(), row.needsHuman) << row.state.value.index();
    }
    // Equality looks inside the case: two working states differ by activity, and two blocked
    // states by the request they hold.
    EXPECT_NE(working(Activity::typing), working(Activity::reading));
    EXPECT_NE((AgentState{AgentState::Blocked{PendingRequest{question("q")}}}),
              (AgentState{AgentState::Blocked{PendingRequest{question("r")}}}));
}

}  // namespace
}  // namespace glim
