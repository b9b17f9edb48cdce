/*
 * Feeds hooks to a ZCode adapter and checks the normalised events that come out. Each test gets a
 * fresh adapter, but the hooks within a test share it, so their order matters: the first hook of a
 * session also yields a session start, and later ones depend on what has already been reported.
 * The tests cover the kinds and their order, session starts, the details of tool calls, unmapped
 * and malformed input, and handoffs. Where the adapter also reads files, the tests first write a
 * rollout, a title database or a .git file in the temporary home.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlimAdapterZcode/tests/ZcodeDatabaseFixture.hpp"
#include "GlimAdapterZcode/tests/ZcodeFixtures.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Shell/ShellCommand.hpp"

namespace glim::zcode {
namespace {

using testing::kindNames;
using testing::kindsOf;
using testing::observed;
using testing::payload;
using testing::requested;
using testing::sessionID;
using Kind = AgentEventKind;
using Names = std::vector<std::string>;

class ZcodeHookEventsTest : public ::testing::Test, protected testing::ZcodeAdapterFixture {
protected:
    // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
    // next hook reads complete lines.
    void writeRollout(const std::string& lines) const { std::ofstream(rolloutFile()) << lines; }
};

TEST_F(ZcodeHookEventsTest, EachHookGivesItsEventsAndAFirstSightingStartsTheSession) {
    // One hook and the kinds expected from it, in order.
    struct Step {
        nlohmann::json payload;
        Names kinds;
    };
    // One session's hooks in the order ZCode sends them, each with what it must give.
    const std::vector<Step> steps = {
        {payload("PreToolUse",
                 {{"tool_name", "Read"}, {"tool_use_id", "t1"}, {"tool_input", {{"file_path", "/r/a"}}}}),
         {"session started", "Read"}},
        {payload("PreToolUse",
                 {{"tool_name", "Grep"}, {"tool_use_id", "t2"}, {"tool_input", {{"pattern", "x"}}}}),
         {"Grep"}},
        {payload("UserPromptSubmit", {{"prompt", "go"}}), {"turn started"}},
        {payload("PostToolUse", {{"tool_name", "Read"}, {"tool_use_id", "t1"}}), {"Read"}},
        {payload("PostToolUse",
                 {{"tool_name", "Read"}, {"tool_use_id", "t3"}, {"tool_result_preview", "lines"}}),
         {"Read", "toolOutput"}},
        {payload("PostToolUseFailure", {{"tool_name", "Bash"}, {"tool_use_id", "t4"}}), {"Bash"}},
        {payload("Notification", {{"reason", "idle"}}), {"Notification"}},
        {payload("SessionEnd"), {"SessionEnd"}},
        {payload("Stop"), {"turn ended"}},
    };
    // The steps share one adapter and one session, so only the first gives "session started". A
    // tool call shows up under its tool's name both at its start and at its finish, a result
    // preview adds "toolOutput", and hooks without a mapping keep their own name. The Stop after
    // SessionEnd still gives just "turn ended": SessionEnd does not make the session unknown
    // again.
    for (const Step& step : steps)
        EXPECT_EQ(kindNames(events(observed(step.payload))), step.kinds) << step.payload.dump();
}

TEST_F(ZcodeHookEventsTest, SessionStartsByTheirSourceAndAReplayedStartIsNeverObserved) {
    // An empty source stands for a hook without that field.
    struct Case {
        std::string source;
        Delivery delivery;
        std::optional<bool> startObserved;  // none for a compaction
    };
    // A start counts as observed only when it is live and its source is "startup" or "clear". A
    // resumed session began earlier, a replayed start was not seen as it happened, and a
    // compaction is no start at all.
    const std::vector<Case> cases = {
        {"startup", Delivery::live, true},         {"clear", Delivery::live, true},
        {"resume", Delivery::live, false},         {"", Delivery::live, false},
        {"startup", Delivery::replayed, false},    {"clear", Delivery::replayed, false},
        {"compact", Delivery::live, std::nullopt},
    };
    // Numbers the sessions s0, s1 and so on, so that every case is the first sighting of its
    // session.
    int index = 0;
    for (const Case& one : cases) {
        nlohmann::json start = payload("SessionStart", {{"session_id", "s" + std::to_string(index++)}});
        if (!one.source.empty()) start["source"] = one.source;
        const std::vector<AgentEvent> given = events(observed(start, testing::hookTime, one.delivery));
        // Exactly one event: a real SessionStart must not be joined by a synthetic one.
        ASSERT_EQ(given.size(), 1u) << one.source;
        EXPECT_EQ(given[0].delivery, one.delivery);
        EXPECT_EQ(given[0].nativeKind, "SessionStart");
        EXPECT_TRUE(given[0].throughHooks);
        // The two times have different sources: observedAt is the adapter's clock, timestamp the
        // moment the hook was received. The fixture sets them apart, so a mix-up would show.
        EXPECT_EQ(given[0].observedAt, clock().now());
        EXPECT_EQ(given[0].timestamp, testing::hookTime);
        if (!one.startObserved) {
            EXPECT_TRUE(std::holds_alternative<Kind::ContextCompactionFinished>(given[0].kind.value));
            // The compaction made the session known: no synthetic start follows.
            EXPECT_EQ(kindNames(events(observed(payload("Stop", {{"session_id", start["session_id"]}})))),
                      Names{"turn ended"});
            // A compaction carries no SessionStarted, so the checks below do not apply to it.
            continue;
        }
        const auto started = kindsOf<Kind::SessionStarted>(given);
        ASSERT_EQ(started.size(), 1u) << one.source;
        EXPECT_EQ(started[0].info.startObserved, *one.startObserved) << one.source;
    }
}

TEST_F(ZcodeHookEventsTest, ToolCallsCarryActivityPathsShellCommandAndOutcome) {
    // Sends one hook and returns its finished tool call, or nullopt if it gave none, so that each
    // caller can assert before dereferencing.
    const auto call = [&](const nlohmann::json& body) {
        const auto finished = kindsOf<Kind::ToolCallFinished>(events(observed(body)));
        return finished.empty() ? std::optional<Kind::ToolCallFinished>() : std::optional(finished[0]);
    };
    const auto interrupted = call(payload("PostToolUseFailure", {{"tool_name", "Bash"},
                                                                 {"tool_use_id", "a"},
                                                                 {"is_interrupt", true},
                                                                 {"error", "killed"},
                                                                 {"tool_input", {{"command", "sleep 9"}}}}));
    ASSERT_TRUE(interrupted);
    // The interrupt flag decides the outcome: the call is cancelled, not failed, although an error
    // text is present. That text still leads to a failure fingerprint, unlike in the bare case
    // below.
    EXPECT_EQ(interrupted->outcome, ToolOutcome{ToolOutcome::Cancelled{}});
    EXPECT_EQ(interrupted->call.shellCommand, "sleep 9");
    EXPECT_TRUE(interrupted->call.failureFingerprint);

    // With neither an error nor an input, the failure gets a stock message, and there is no
    // command to classify and no fingerprint.
    const auto bare = call(payload("PostToolUseFailure", {{"tool_name", "Bash"}, {"tool_use_id", "b"}}));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->outcome, ToolOutcome{ToolOutcome::Failed{"tool call failed"}});
    EXPECT_EQ(bare->call.shellCommand, std::nullopt);
    EXPECT_EQ(bare->call.activity, Activity::unclassified);
    EXPECT_EQ(bare->call.failureFingerprint, std::nullopt);

    const auto edit = call(
        payload("PostToolUse",
                {{"tool_name", "MultiEdit"},
                 {"call_id", "c"},
                 {"tool_input",
                  {{"file_path", "/r/a.c"}, {"edits", {{{"file_path", "/r/b.c"}, {"old_string", "x"}}}}}}}));
    ASSERT_TRUE(edit);
    // This hook has "call_id" and no "tool_use_id", so the adapter must accept either name for the
    // id.
    EXPECT_EQ(edit->call.callID, "c");
    // The file named by the input itself comes first, followed by those named inside its edits.
    EXPECT_EQ(edit->call.filePaths, (std::vector<std::string>{"/r/a.c", "/r/b.c"}));
    EXPECT_EQ(edit->call.activity, Activity::unclassified);

    struct ActivityCase {
        std::string tool;
        nlohmann::json input;
        Activity activity;
    };
    // Tool names are matched exactly: "Bash" is classified by its command, while "bash" with the
    // same command stays unclassified, as does a name the adapter does not know. The expected
    // value for "Bash" is taken from ShellCommand, so this test checks the delegation and not the
    // classification itself.
    const std::vector<ActivityCase> activities = {
        {"ApplyPatch", nlohmann::json::object(), Activity::typing},
        {"web_search", nlohmann::json::object(), Activity::reading},
        {"AskUserQuestion", nlohmann::json::object(), Activity::conferring},
        {"ExitPlanMode", nlohmann::json::object(), Activity::thinking},
        {"mcp__node_repl__js", nlohmann::json::object(), Activity::instrumenting},
        {"Bash", {{"command", "git status"}}, ShellCommand::activity("git status")},
        {"bash", {{"command", "git status"}}, Activity::unclassified},
        {"Frobnicate", nlohmann::json::object(), Activity::unclassified},
    };
    for (const ActivityCase& one : activities) {
        const auto started = kindsOf<Kind::ToolCallStarted>(events(observed(payload(
            "PreToolUse", {{"tool_name", one.tool}, {"tool_use_id", "x"}, {"tool_input", one.input}}))));
        // The cases reuse one call id, and each PreToolUse must still give its own start.
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].call.activity, one.activity) << one.tool;
    }
}

TEST_F(ZcodeHookEventsTest, AnUnmappedHookKeepsItsReasonAsRawText) {
    // Each hook is paired with the raw text expected from its "reason" field; without that field
    // there is no raw text, not an empty one.
    for (const auto& [body, raw] : std::vector<std::pair<nlohmann::json, std::optional<std::string>>>{
             {payload("Notification", {{"reason", "waiting for input"}}), "waiting for input"},
             {payload("SessionEnd"), std::nullopt}}) {
        // For SessionEnd the session is already known from the Notification before it; filtering
        // by kind keeps the first hook's session start out of the count.
        const auto unknown = kindsOf<Kind::Unknown>(events(observed(body)));
        ASSERT_EQ(unknown.size(), 1u);
        EXPECT_EQ(unknown[0].event.nativeKind, body["hook_event_name"]);
        EXPECT_EQ(unknown[0].event.reason, "no normalised event corresponds to this hook");
        EXPECT_EQ(unknown[0].event.raw, raw);
    }
    const auto malformed = events(hooks::HookSource::Item{hooks::HookSource::Item::Malformed{"{not json"}});
    ASSERT_EQ(malformed.size(), 1u);
    // A line that cannot be parsed names no session, so its event goes to the fixed id "unparsed",
    // with the line itself kept as raw text.
    EXPECT_EQ(malformed[0].session, (SessionID{ZcodeAdapter::harnessID(), "unparsed"}));
    EXPECT_EQ(kindsOf<Kind::Unknown>(malformed)[0].event.reason, "spool line was not a hook envelope");
    EXPECT_EQ(kindsOf<Kind::Unknown>(malformed)[0].event.raw, "{not json");
}

TEST_F(ZcodeHookEventsTest, SpokenTextTelemetryAndTitlesAreEmittedOnlyWhenTheyChange) {
    writeRollout(
        R"({"model":{"modelId":"z-1","providerId":"zai"},"response":{"text":"Done.","usage":{"inputTokens":1200,"outputTokens":30,"totalTokens":1230}},"completedAt":"2026-12-31T10:00:00Z"})"
        "\n");
    {
        // Closed before the first Stop, so the title is read from a database at rest.
        testing::ZcodeDatabaseWriter writer(databasePath(), testing::ZcodeDatabaseWriter::Journal::wal);
        writer.setTitle(sessionID, "  Fix the parser\n");
    }
    const std::vector<AgentEvent> first =
        events(observed(payload("Stop", {{"last_assistant_message", "All done."}})));
    // The turn ends first; the telemetry, the spoken text and the title follow it.
    EXPECT_EQ(kindNames(first), (Names{"session started", "turn ended", "telemetry", "assistant", "titled"}));
    const auto telemetry = kindsOf<Kind::Telemetry>(first);
    ASSERT_EQ(telemetry.size(), 1u);
    EXPECT_EQ(telemetry[0].telemetry.model, "z-1");
    EXPECT_EQ(telemetry[0].telemetry.provider, "zai");
    // The context is the input token count, 1200, not the total of 1230 that includes the output.
    EXPECT_EQ(telemetry[0].telemetry.contextUsed, 1200);
    EXPECT_EQ(telemetry[0].telemetry.inputCounting, InputCounting::includesCache);
    // The Stop's own message is preferred to the rollout's "Done.".
    EXPECT_EQ(kindsOf<Kind::Output>(first)[0].entry.text, "All done.");
    EXPECT_EQ(kindsOf<Kind::SessionTitled>(first)[0].title, "Fix the parser");

    // The same message, rollout and title a second time: only the turn's end is new.
    EXPECT_EQ(kindNames(events(observed(payload("Stop", {{"last_assistant_message", "All done."}})))),
              Names{"turn ended"});
    EXPECT_EQ(kindNames(events(observed(payload("UserPromptSubmit")))), Names{"turn started"});

    // Without a message of its own the Stop speaks the newest model reply.
    const std::vector<AgentEvent> fallback =
        events(observed(payload("Stop", {{"last_assistant_message", " \n"}})));
    // "Done." is emitted because it differs from "All done.", the last text reported for this
    // session.
    ASSERT_EQ(kindsOf<Kind::Output>(fallback).size(), 1u);
    EXPECT_EQ(kindsOf<Kind::Output>(fallback)[0].entry.text, "Done.");

    // Leaves out the provider on purpose, to show how a partial reading is merged with the one
    // before.
    writeRollout(R"({"model":{"modelId":"z-2"},"response":{"usage":{"inputTokens":1500}}})"
                 "\n");
    // A prompt also triggers a fresh look at the rollout, so new telemetry does not have to wait
    // for a Stop.
    const auto changed = kindsOf<Kind::Telemetry>(events(observed(payload("UserPromptSubmit"))));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].telemetry.model, "z-2");
    // What the new reading lacks is the previous report's.
    EXPECT_EQ(changed[0].telemetry.provider, "zai");
    EXPECT_EQ(changed[0].telemetry.contextUsed, 1500);
}

TEST_F(ZcodeHookEventsTest, AHandoffStopSettlesAndHandsOnTheReplyButEndsNoTurn) {
    // Makes the session known, so that the handoff below is not preceded by a session start.
    events(observed(payload("UserPromptSubmit")));
    const std::vector<AgentEvent> handoff = events(observed(
        payload("Stop", {{"stop_hook_active", true}, {"last_assistant_message", "Completed: the parser."}})));
    // With stop_hook_active set, the Stop gives a handoff in place of both "turn ended" and
    // "assistant".
    EXPECT_EQ(kindNames(handoff), Names{"handoff"});
    EXPECT_EQ(kindsOf<Kind::CompletionHandoff>(handoff)[0].entry.text, "Completed: the parser.");
    // The reply is the session's spoken text now, so the same text on a later Stop is not output again.
    EXPECT_EQ(
        kindNames(events(observed(payload("Stop", {{"last_assistant_message", "Completed: the parser."}})))),
        Names{"turn ended"});

    // A handoff without a message has nothing to hand on, so it is reported as an unknown event
    // that gives the reason.
    const auto silent =
        kindsOf<Kind::Unknown>(events(observed(payload("Stop", {{"stop_hook_active", true}}))));
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_EQ(silent[0].event.reason, "handoff settlement carried no assistant message");
    EXPECT_EQ(silent[0].event.nativeKind, "Stop");
}

TEST_F(ZcodeHookEventsTest, TheRepositoryRootIsFoundThroughAWorktreesGitFile) {
    const std::string repository = home().path("repo");
    std::filesystem::create_directories(repository + "/src/deep");
    // In a linked worktree .git is a file, not a folder. Its target does not exist here, so the
    // root has to be the folder that holds the file and not the place it points to.
    std::ofstream(repository + "/.git") << "gitdir: /elsewhere/.git/worktrees/repo\n";
    std::filesystem::create_directories(home().path("loose"));
    struct Case {
        std::string cwd;
        std::optional<sys::Url> root;
    };
    // The first case starts two levels down, so the search has to climb from src/deep through src
    // to the repository. The second has no .git entry and expects no root.
    const std::vector<Case> cases = {{repository + "/src/deep", fileLocation(repository)},
                                     {home().path("loose"), std::nullopt}};
    int index = 0;
    for (const Case& one : cases) {
        // A new session id for each case, so that each start is read with its own working
        // directory.
        const auto started = kindsOf<Kind::SessionStarted>(events(observed(payload(
            "SessionStart",
            {{"source", "startup"}, {"cwd", one.cwd}, {"session_id", "r" + std::to_string(index++)}}))));
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].info.repositoryRoot, one.root) << one.cwd;
        EXPECT_EQ(started[0].info.workingDirectory, fileLocation(one.cwd));
    }
}

}  // namespace
}  // namespace glim::zcode
