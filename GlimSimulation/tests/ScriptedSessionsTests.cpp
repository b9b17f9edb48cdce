/*
 * Checks the batch of scripted sessions and the team tree that the simulated adapter plays. A
 * batch is one run's events, and its sessions share an id suffix, so tests find a session by the
 * word in the middle of its native id, such as "-edit-" or "-working-". Times are offsets from
 * testStart, where the manual clock stands throughout. The last two tests also cover an adapter
 * that has no stream, where events are dropped but the team tree still answers.
 */
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSimulation/tests/SimulationTestSupport.hpp"

namespace glim::sim::testing {
namespace {

const sys::Url workspace = fileLocation("/work/demo");

// The events of one run with two ways to search them. It owns its copy, so it stays usable after
// the adapter plays another run.
struct Batch {
    std::vector<AgentEvent> events;

    // Matches the start of the described text and keeps stream order. Callers end the prefix with
    // a space, as in "started ", so that a longer word cannot match.
    std::vector<AgentEvent> ofKind(const std::string& prefix) const {
        std::vector<AgentEvent> found;
        for (const AgentEvent& event : events)
            if (describe(event).rfind(prefix, 0) == 0) found.push_back(event);
        return found;
    }

    // The hyphens on both sides make the word match a whole part of the session id: "low" finds
    // "sim-injectable-low-" followed by the batch id. The first match wins, and there is no value
    // when the batch has no such approval.
    std::optional<ApprovalRequest> approval(const std::string& word) const {
        for (const AgentEvent& event : events)
            if (const auto* blocked = payload<AgentEventKind::Blocked>(event);
                blocked && blocked->request.session.native.find("-" + word + "-") != std::string::npos)
                return blocked->request;
        return std::nullopt;
    }
};

// Reading the events empties the stream, so a second call on the same adapter returns the second
// run alone.
Batch runBatch(StartedAdapter& started) {
    started.adapter->runScriptedSessions(workspace);
    return Batch{started.events()};
}

// One row of the table: what the adapter is built with, and the number of sessions expected from
// it. An empty deliversReasons leaves that capability unstated, which differs from false.
struct HarnessCase {
    std::string id;
    bool resolves;
    std::optional<bool> deliversReasons;
    std::size_t sessions;
};

TEST(ScriptedSessions, EachHarnessPlaysItsBatchAsItsCapabilitiesAllow) {
    // Harnesses that can resolve approvals play seven sessions and the others six. The secrets
    // session is the one that the others lack, as checked below.
    const std::vector<HarnessCase> cases = {{"sim-injectable", true, std::nullopt, 7},
                                            {"sim-observe", false, std::nullopt, 6},
                                            {"sim-no-reason", true, false, 7},
                                            {"sim-antigravity", false, std::nullopt, 6}};
    for (const HarnessCase& row : cases) {
        SCOPED_TRACE(row.id);
        StartedAdapter started(row.id, row.resolves, row.deliversReasons);
        const Batch batch = runBatch(started);
        const auto starts = batch.ofKind("started ");
        ASSERT_EQ(starts.size(), row.sessions);
        const auto& info = payload<AgentEventKind::SessionStarted>(starts.front())->info;
        // Takes what follows "low-" in the first session's id as the batch id: "sim-observe-low-7"
        // would give "7". The edit approval below must carry the same one.
        const std::string batchID = info.id.native.substr(info.id.native.rfind("low-") + 4);
        EXPECT_EQ(info.id.native, row.id + "-low-" + batchID);
        EXPECT_EQ(info.workingDirectory, workspace);
        EXPECT_EQ(info.repositoryRoot, workspace);
        EXPECT_EQ(info.displayHint, "simulated");
        // The resume command names the session's own id and runs in the workspace, so it has to
        // change along with the id.
        EXPECT_EQ(info.resume, (ResumeInvocation{"claude", {"--resume", info.id.native}, workspace}));
        EXPECT_FALSE(info.startObserved);

        const std::optional<ApprovalRequest> edit = batch.approval("edit");
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->id.rawValue, row.id + "-edit-" + batchID + "-approval");
        // This holds for all four rows, even where the harness cannot resolve. What the adapter
        // can really do is canAnswer, checked below, and the two must not be confused.
        EXPECT_TRUE(edit->answerable);
        if (row.resolves) {
            EXPECT_EQ(edit->filePaths, std::vector<std::string>{"/work/demo/src/greeting"});
            ASSERT_TRUE(edit->proposedChanges);
            EXPECT_EQ(edit->proposedChanges->at(0).preview,
                      "-let greeting = \"Hello\"\n+let greeting = \"Hello, world\"\n+print(greeting)\n"
                      "+print(\"Ready\")\n+print(\"Done\")");
        } else {
            // Without the ability to resolve, the request carries neither paths nor a preview of
            // the change.
            EXPECT_TRUE(edit->filePaths.empty());
            EXPECT_FALSE(edit->proposedChanges);
        }
        EXPECT_EQ(batch.approval("secrets").has_value(), row.resolves);
        EXPECT_EQ(started.adapter->canAnswer(PendingRequest{*edit}), row.resolves);

        const auto asked = batch.ofKind("asked ");
        ASSERT_EQ(asked.size(), 1u);
        const InputRequest& question = payload<AgentEventKind::InputRequested>(asked[0])->request;
        // Unlike the edit approval, the question's own flag does follow the harness's ability.
        EXPECT_EQ(question.answerable, row.resolves);
        EXPECT_TRUE(question.blocking);
        EXPECT_EQ(question.questions.at(0).options.at(1).label, "Always right");
        EXPECT_EQ(question.whereToGo->surface, row.id + " terminal");
    }
}

// Requests carry times in the past, although the whole batch is observed at testStart and
// delivered as live. The owner therefore sees waits that have already lasted a while.
TEST(ScriptedSessions, TimesLieBeforeTheRunAsTheHistoryShows) {
    StartedAdapter started;
    const Batch batch = runBatch(started);
    Date oldest = testStart;
    for (const AgentEvent& event : batch.events) {
        oldest = std::min(oldest, event.timestamp);
        EXPECT_EQ(event.observedAt, testStart);
        EXPECT_EQ(event.delivery, Delivery::live);
    }
    // The minimum over the whole batch, so no event lies further back than seven minutes: 7 * 60 =
    // 420.
    EXPECT_EQ(oldest, testStart.advanced(-420));
    EXPECT_EQ(batch.approval("low")->requestedAt, testStart.advanced(-38));
    EXPECT_EQ(batch.approval("destructive")->requestedAt, testStart.advanced(-38));
    EXPECT_EQ(batch.approval("edit")->requestedAt, testStart.advanced(-20));
    EXPECT_EQ(batch.approval("secrets")->requestedAt, testStart.advanced(-15));
    EXPECT_EQ(payload<AgentEventKind::InputRequested>(batch.ofKind("asked ")[0])->request.requestedAt,
              testStart.advanced(-12));
    EXPECT_EQ(batch.approval("low")->shellCommand, "npm install stripe@14");
    EXPECT_EQ(batch.approval("destructive")->operation, "git push --force origin main");
}

TEST(ScriptedSessions, TheWorkingSessionCarriesItsHistoryInOrder) {
    StartedAdapter started;
    const Batch batch = runBatch(started);
    std::vector<AgentEvent> working;
    for (const AgentEvent& event : batch.events)
        if (event.session.native.find("-working-") != std::string::npos) working.push_back(event);
    // A fixed count, which the positions used below rely on: index 2 for the telemetry and the
    // fifth from the end for the failed test.
    ASSERT_EQ(working.size(), 33u);
    const std::string native = working.front().session.native;
    std::vector<std::pair<std::string, double>> calls;
    for (const AgentEvent& event : working) {
        // Finished calls alone are collected, so the edit that is still open at the end does not
        // appear in this list.
        if (const auto* call = payload<AgentEventKind::ToolCallFinished>(event))
            calls.emplace_back(call->call.callID.value_or(""), event.timestamp.secondsSince(testStart));
    }
    // Ids and end times in stream order, as seconds before testStart. Reads end one second apart
    // and tasks sixteen: -198, -182, -166.
    const std::vector<std::pair<std::string, double>> expected = {
        {native + "-early-read-0", -418}, {native + "-early-read-1", -417}, {native + "-early-read-2", -416},
        {native + "-early-test", -376},   {native + "-task-0", -198},       {native + "-task-1", -182},
        {native + "-task-2", -166},       {native + "-read-0", -143},       {native + "-read-1", -142},
        {native + "-read-2", -141},       {native + "-test", -119}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(describe(working[1]), "titled Square office motion");
    // The last event is a call's start with no end after it, which leaves the session at work.
    EXPECT_EQ(describe(working.back()), "call Edit");
    const auto& telemetry = payload<AgentEventKind::Telemetry>(working[2])->telemetry;
    EXPECT_EQ(telemetry.latest->total, 147009);
    EXPECT_EQ(telemetry.session->input, 1250000);
    EXPECT_EQ(telemetry.inputCounting, InputCounting::includesCache);
    // Index 28 of 33, the end of a test run. The null check has to stop the test here, since the
    // next line reads through the pointer.
    const auto& failed = payload<AgentEventKind::ToolCallFinished>(working[working.size() - 5]);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->outcome,
              (ToolOutcome{ToolOutcome::Failed{"MotionTests:88: expectation failed\n  path.count == 4\n"
                                               "Test run with 12 tests failed after 1.4 seconds."}}));
    EXPECT_NO_THROW(started.adapter->interruptTarget(working.front().session, {}));
}

// The preview is compared in full, so the values shown on screen are exactly these made-up ones.
TEST(ScriptedSessions, TheSecretsWriteShowsDummyValues) {
    StartedAdapter started;
    const std::optional<ApprovalRequest> secrets = runBatch(started).approval("secrets");
    ASSERT_TRUE(secrets);
    EXPECT_EQ(secrets->filePaths, (std::vector<std::string>{"/work/demo/.env", "/work/demo/README.md"}));
    ASSERT_EQ(secrets->proposedChanges->size(), 2u);
    // Marked as contents, the preview is the file's text and not a diff, so its lines have no plus
    // or minus signs.
    EXPECT_EQ(secrets->proposedChanges->at(0).format, ApprovalFileChange::Format::contents);
    EXPECT_EQ(secrets->proposedChanges->at(0).preview,
              "API_BASE=https://api.example.com\nAPI_TOKEN=fakevalue-xyz12\nRELAY_SECRET=dummyphrase-qw34");
}

// Ids are gathered in a set, so a session id used in both runs would count once. Two runs of seven
// give 14 only if none repeats.
TEST(ScriptedSessions, TwoRunsMakeTwoBatches) {
    StartedAdapter started;
    const Batch first = runBatch(started);
    const Batch second = runBatch(started);
    std::set<SessionID> sessions;
    for (const Batch* batch : {&first, &second})
        for (const AgentEvent& event : batch->ofKind("started ")) sessions.insert(event.session);
    EXPECT_EQ(sessions.size(), 14u);
}

// Runs the batch once before the stream exists and once after. The empty drain in between shows
// that nothing from the first run was held back for a later listener.
TEST(ScriptedSessions, WithoutAStreamNothingIsEmittedAndNoTurnRegistered) {
    auto adapter = SimulatedAdapter::make(simulatedIdentity("sim-injectable"), true);
    adapter->runScriptedSessions(workspace);
    auto stream = adapter->start({});
    EXPECT_EQ(drain(stream).size(), 0u);
    adapter->runScriptedSessions(workspace);
    // The batch id is not known in advance, so the working session's id is picked out of the
    // second run's events.
    std::optional<SessionID> working;
    for (const AgentEvent& event : drain(stream))
        if (event.session.native.find("-working-") != std::string::npos) working = event.session;
    ASSERT_TRUE(working);
    // Only the second run's token exists; the first run registered none under another batch.
    EXPECT_NO_THROW(adapter->interruptTarget(*working, {}));
}

// The tree is kept apart from the stream, so it must be there for a caller that never started the
// adapter. The same checks run both ways, and the event list is compared only where a stream
// exists.
TEST(ScriptedSessions, TheTeamTreeAnswersForTheRootAndEveryMember) {
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "with a stream" : "without a stream");
        auto clock = std::make_shared<ManualClock>(testStart);
        auto adapter = SimulatedAdapter::make(simulatedIdentity("sim-injectable"), true, std::nullopt, clock);
        std::optional<AsyncStream<AgentEvent>::Stream> stream;
        if (started) stream = adapter->start({});
        adapter->startTeamDemo();
        const SessionID root{HarnessID{"sim-injectable"}, "team-parent"};
        const std::optional<SubagentTree> tree = adapter->subagentTree(root, {});
        ASSERT_TRUE(tree);
        ASSERT_EQ(tree->subagents.size(), 5u);
        // Asking with a member's id returns the whole tree, equal to the root's, and not just the
        // part below that member.
        for (const SubagentRecord& member : tree->subagents)
            EXPECT_EQ(adapter->subagentTree(member.id, {}), tree);
        // An unknown session of the same harness gets no tree, so the answer depends on the
        // session and not on the harness alone.
        EXPECT_FALSE(adapter->subagentTree(SessionID{HarnessID{"sim-injectable"}, "elsewhere"}, {}));
        EXPECT_EQ(tree->subagents[3].ending, SubagentRecord::Ending::finished);
        EXPECT_EQ(tree->subagents[4].startedAt, testStart.advanced(-200));
        EXPECT_EQ(tree->subagents[4].lastActivityAt, testStart.advanced(-15));
        // No ending means the member is still at work, in contrast to member 3 above.
        EXPECT_FALSE(tree->subagents[0].ending);
        EXPECT_TRUE(tree->subagents[0].task->ends_with("evidence. Review the assigned con…"));
        // The long task is cut to 599 bytes and closed with an ellipsis. size() counts bytes, and
        // the ellipsis takes several in UTF-8, so its length is computed and not taken as 1.
        EXPECT_EQ(tree->subagents[0].task->size(), 599u + std::string("…").size());
        if (!stream) continue;
        // Members 0 to 2 appear as sessions, each with an open call. Members 3 and 4 have no
        // events here and are known through the tree alone.
        EXPECT_EQ(describeAll(drain(*stream)),
                  (std::vector<std::string>{
                      "started team-parent",
                      "output Five reviewers are on the change: three still at work, two "
                      "reported back.",
                      "turn completed", "started team-member-0", "call Read", "started team-member-1",
                      "call Read", "started team-member-2", "call Read"}));
    }
}

}  // namespace
}  // namespace glim::sim::testing
