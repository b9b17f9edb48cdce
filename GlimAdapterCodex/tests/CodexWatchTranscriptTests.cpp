/*
 * Checks how Codex rollout files, one JSON record per line, become a `WatchLetterRequest`. The
 * small builders at the top write records as text, `Rollouts` puts them in a temporary directory,
 * and `CodexWatchTranscript::read` turns the file into an owner's prompt, observations and
 * evidence limits, or into nothing when there is no usable evidence. Tests built by hand date
 * their records before the shared `checkpoint` unless lateness is the point. The last test reads
 * captured files with a later checkpoint, and `changedLines` is tested on its own with plain diff
 * text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CodexFixtures.hpp"
#include "GlimAdapterCodex/Watch/CodexWatchTranscript.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

using Observation = WatchLetterRequest::Observation;
using Kind = Observation::Kind;
using Json = nlohmann::json;

const std::string sessionID = "01a2cc0e-0000-7000-8000-000000000001";
const std::string childID = "01a2cc0e-0000-7000-8000-000000000002";
// An hour after the minute that `at` produces, so records made by `line` are in time; a test that
// needs a late record writes its timestamp by hand.
const Date checkpoint = ISO8601::parse("2026-12-31T13:00:00Z").value();

// Valid for seconds 0 to 59, with a leading zero below ten: `at(7)` gives
// `2026-12-31T12:00:07.000Z`.
std::string at(int second) {
    return "2026-12-31T12:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) + ".000Z";
}

// The closing newline ends the record, which lets callers build a whole rollout by joining the
// returned strings.
std::string line(int second, const std::string& type, Json payload) {
    return Json{{"timestamp", at(second)}, {"type", type}, {"payload", std::move(payload)}}.dump() + "\n";
}

// A parent id marks the rollout as a subagent's, which `read` refuses as the main session. Second
// zero puts this record before the others.
std::string meta(const std::string& id, std::optional<std::string> parent = std::nullopt, int second = 0) {
    Json payload = {{"id", id}, {"cwd", "/work/project"}};
    if (parent) payload["parent_thread_id"] = *parent;
    return line(second, "session_meta", payload);
}

std::string userItem(int second, const std::string& text) {
    return line(
        second, "event_msg",
        {{"type", "item_completed"},
         {"item",
          {{"type", "UserMessage"}, {"id", "u"}, {"content", {{{"type", "text"}, {"text", text}}}}}}});
}

// `arguments` is JSON inside a JSON string, so the command is encoded twice: `make` is stored as
// the text `{"cmd":"make"}`. The call id is what ties this record to its result.
std::string shellCall(int second, const std::string& call, const std::string& command) {
    return line(second, "response_item",
                {{"type", "function_call"},
                 {"name", "exec_command"},
                 {"call_id", call},
                 {"arguments", Json{{"cmd", command}}.dump()}});
}

std::string commandItem(int second, const std::string& call, std::optional<int> exitCode,
                        const std::string& status, const std::string& output) {
    Json item = {
        {"type", "CommandExecution"}, {"id", call}, {"status", status}, {"aggregated_output", output}};
    // With no exit code the key is left out rather than set to null, and the reported result then
    // comes from the status: `completed` reads as success.
    if (exitCode) item["exit_code"] = *exitCode;
    return line(second, "event_msg", {{"type", "item_completed"}, {"item", item}});
}

std::string callOutput(int second, const std::string& call, const std::string& output,
                       const std::string& type = "function_call_output") {
    return line(second, "response_item", {{"type", type}, {"call_id", call}, {"output", output}});
}

// Owns the directory, so it has to outlive each read of a path that `write` returns.
struct Rollouts {
    glim::testing::TemporaryDirectory directory{"glim-codex-transcript"};
    std::string write(const std::string& name, const std::string& text) const {
        return directory.write(name + ".jsonl", text);
    }
};

std::vector<std::pair<Kind, std::string>> kindsAndTexts(const WatchLetterRequest& request) {
    std::vector<std::pair<Kind, std::string>> found;
    for (const Observation& observation : request.observations)
        found.emplace_back(observation.kind, observation.text);
    return found;
}

TEST(CodexWatchTranscript, EdgeCases) {
    // Starts with the session record and the owner's prompt, because `read` takes the first prompt
    // as `ownerPrompt` and passes over records before it.
    const std::string ownPrompt = meta(sessionID) + userItem(1, "Fix the build.");
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::vector<std::pair<Kind, std::string>>> expected;
    };
    // Output and end event share the call id and yield one result, and the end event wins in
    // either order: `partial` gives way to exit code 0 with `done`, and `later` does not replace
    // `ok`. The prompt at second 2 appears in an old and a new form and gives one observation. In
    // the patch case the JSON object sorts its keys, so `a.txt` comes before `b.txt`; the added
    // file has no diff and gets the sentence alone, and the later record with the same id `p1`
    // adds nothing.
    const std::vector<Case> cases = {
        {"only the owner's prompt", ownPrompt, std::nullopt},
        {"nothing but prompts", ownPrompt + userItem(2, "And the tests."), std::nullopt},
        {"a command and its item end",
         ownPrompt + shellCall(2, "c1", "make") + commandItem(3, "c1", 2, "failed", "no rule\n"),
         std::vector<std::pair<Kind, std::string>>{
             {Kind::command, "make"}, {Kind::commandResult, "The harness reported exit code 2.\nno rule\n"}}},
        {"the end event replaces an earlier output",
         ownPrompt + shellCall(2, "c1", "make") + callOutput(3, "c1", "partial") +
             commandItem(4, "c1", 0, "completed", "done\n"),
         std::vector<std::pair<Kind, std::string>>{
             {Kind::command, "make"}, {Kind::commandResult, "The harness reported exit code 0.\ndone\n"}}},
        {"an end event first keeps its place",
         ownPrompt + shellCall(2, "c1", "make") + commandItem(3, "c1", std::nullopt, "completed", "ok") +
             callOutput(4, "c1", "later"),
         std::vector<std::pair<Kind, std::string>>{
             {Kind::command, "make"}, {Kind::commandResult, "The harness reported success.\nok"}}},
        {"records before the owner's prompt are ignored",
         meta(sessionID) + shellCall(1, "c0", "early") + userItem(2, "Fix the build.") +
             shellCall(3, "c1", "make"),
         std::vector<std::pair<Kind, std::string>>{{Kind::command, "make"}}},
        {"a record after the checkpoint is ignored",
         ownPrompt + shellCall(2, "c1", "make") +
             Json{{"timestamp", "2026-12-31T14:00:00.000Z"},
                  {"type", "response_item"},
                  {"payload",
                   {{"type", "function_call"},
                    {"name", "exec_command"},
                    {"call_id", "c2"},
                    {"arguments", Json{{"cmd", "late"}}.dump()}}}}
                 .dump() +
             "\n",
         std::vector<std::pair<Kind, std::string>>{{Kind::command, "make"}}},
        {"an old release's prompt written twice counts once, a hand-off prompt and injected text never",
         ownPrompt + line(2, "event_msg", {{"type", "user_message"}, {"message", "Now the docs."}}) +
             userItem(2, "Now the docs.") + userItem(3, std::string(CompletionHandoff::prompt)) +
             userItem(3, "<environment_context>x</environment_context>") + shellCall(4, "c1", "make"),
         std::vector<std::pair<Kind, std::string>>{{Kind::prompt, "Now the docs."}, {Kind::command, "make"}}},
        {"a completed FileChange is a completed patch, made once",
         ownPrompt +
             line(2, "event_msg",
                  {{"type", "item_completed"},
                   {"item",
                    {{"type", "FileChange"},
                     {"id", "p1"},
                     {"status", "completed"},
                     {"changes",
                      {{"/work/project/b.txt", {{"type", "add"}, {"content", "two\n"}}},
                       {"/work/project/a.txt",
                        {{"type", "update"},
                         {"unified_diff", "@@ -1,2 +12,2 @@\n-old\n+new\n same\n"}}}}}}}}) +
             line(3, "event_msg",
                  {{"type", "patch_apply_end"},
                   {"call_id", "p1"},
                   {"success", true},
                   {"changes",
                    {{"/work/project/a.txt", {{"type", "update"}, {"unified_diff", "@@ -1 +1 @@\n+x\n"}}}}}}),
         std::vector<std::pair<Kind, std::string>>{
             {Kind::changeResult,
              "The harness reported a completed update patch.\n@@ -1,2 +12,2 @@\n-old\n+new\n same\n"},
             {Kind::changeResult, "The harness reported a completed add patch."}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Rollouts rollouts;
        const std::string file = rollouts.write("own", test.text);
        const std::optional<WatchLetterRequest> request =
            CodexWatchTranscript::read(file, SessionID{"codex", sessionID}, checkpoint, {}, {}, {});
        if (!test.expected) {
            EXPECT_FALSE(request.has_value());
            continue;
        }
        ASSERT_TRUE(request.has_value());
        // The first prompt is lifted out and does not appear among the observations, while a later
        // one, such as the docs prompt, does.
        EXPECT_EQ(request->ownerPrompt, "Fix the build.");
        EXPECT_EQ(kindsAndTexts(*request), *test.expected);
        // Two limits are the base for a plain rollout; a third is added for sampling or for
        // subagents, as the tests below show.
        EXPECT_EQ(request->evidenceLimits.size(), 2u);
        EXPECT_EQ(request->workingDirectory, "file:///work/project");
    }
}

TEST(CodexWatchTranscript, ARolloutOfAnotherSessionOrWithAParentIsNotRead) {
    const Rollouts rollouts;
    // The same usable body follows each first record, so the first record alone decides the
    // refusal. In the late case, too, the body itself is dated before the checkpoint.
    const std::string body = userItem(1, "Fix the build.") + shellCall(2, "c1", "make");
    for (const auto& [name, first] : std::vector<std::pair<std::string, std::string>>{
             {"another id", meta(childID)},
             {"a parent", meta(sessionID, "01a2cc0e-0000-7000-8000-00000000000f")},
             {"started after the checkpoint", Json{{"timestamp", "2026-12-31T14:00:00.000Z"},
                                                   {"type", "session_meta"},
                                                   {"payload", {{"id", sessionID}}}}
                                                      .dump() +
                                                  "\n"},
             {"no session record", line(0, "event_msg", {{"type", "task_started"}})}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CodexWatchTranscript::read(rollouts.write(name, first + body),
                                                SessionID{"codex", sessionID}, checkpoint, {}, {}, {}));
    }
}

TEST(CodexWatchTranscript, SubagentsAreReadWithinTheBudgetAndCounted) {
    const Rollouts rollouts;
    const std::string own =
        rollouts.write("own", meta(sessionID) + userItem(1, "Lead the work.") + shellCall(5, "c1", "make"));
    const std::string child = rollouts.write(
        "child", meta(childID, sessionID) + userItem(2, "Count the files.") + shellCall(3, "k1", "ls"));
    // This single command is as long as the whole budget, so together with its prompt and the
    // other rollouts it cannot fit.
    const std::string huge = rollouts.write(
        "huge", meta("01a2cc0e-0000-7000-8000-000000000003", sessionID) + userItem(2, "Read it all.") +
                    shellCall(3, "h1", std::string(CodexWatchTranscript::totalBudget, 'x')));
    auto subagent = [](const std::string& id, std::optional<std::string> name) {
        return SubagentRecord{.id = SessionID{"codex", id},
                              .parent = SessionID{"codex", sessionID},
                              .name = std::move(name),
                              .startedAt = ISO8601::parse("2026-12-31T12:00:01Z")};
    };
    // Started after the checkpoint, so it is left out of the count entirely, unlike `Huge` and
    // `Missing`, which are counted but not read.
    SubagentRecord late = subagent("01a2cc0e-0000-7000-8000-000000000005", "Late");
    late.startedAt = ISO8601::parse("2026-12-31T14:00:00Z");
    const std::vector<SubagentRecord> subagents = {
        subagent(childID, std::nullopt), subagent("01a2cc0e-0000-7000-8000-000000000003", "Huge"),
        subagent("01a2cc0e-0000-7000-8000-000000000004", "Missing"), late};
    // Files are looked up by session id. The subagent whose id ends in 4 has no entry, so it stays
    // discovered without a reading.
    const std::map<std::string, std::string> files = {
        {sessionID, own}, {childID, child}, {"01a2cc0e-0000-7000-8000-000000000003", huge}};
    const std::optional<WatchLetterRequest> request =
        CodexWatchTranscript::read(own, SessionID{"codex", sessionID}, checkpoint, subagents, files, {});
    ASSERT_TRUE(request.has_value());
    // Observations of both rollouts are merged by time: the child's seconds 2 and 3 come before
    // the parent's 5. The huge rollout adds nothing, not even its short prompt.
    EXPECT_EQ(kindsAndTexts(*request),
              (std::vector<std::pair<Kind, std::string>>{
                  {Kind::prompt, "Count the files."}, {Kind::command, "ls"}, {Kind::command, "make"}}));
    // Without a name the label falls back to the first eight characters of the id; the session's
    // own observations carry no teammate.
    EXPECT_EQ(request->observations[0].teammate, "Subagent 01a2cc0e");
    EXPECT_EQ(request->observations[2].teammate, std::nullopt);
    ASSERT_EQ(request->evidenceLimits.size(), 3u);
    // Four records were passed in: the late one is dropped, leaving 3, and of those just the
    // unnamed child was read, giving 1.
    EXPECT_EQ(request->evidenceLimits[2],
              "The reading includes recorded activity from 1 of 3 discovered linked subagents by this "
              "checkpoint. Their "
              "tasks are included where Codex records them as user messages.");

    // The stop is requested before the call, and `read` must throw rather than return a partial or
    // empty request.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(CodexWatchTranscript::read(own, SessionID{"codex", sessionID}, checkpoint, subagents, files,
                                            stop.get_token()),
                 CancellationError);
}

TEST(CodexWatchTranscript, ALongRolloutIsSampledAndCallsDoNotPairAcrossTheGap) {
    const Rollouts rollouts;
    std::string text = meta(sessionID) + userItem(1, "Fix the build.") + shellCall(2, "c1", "make");
    // A record that yields no observation, repeated until the text reaches 5 MiB (5,242,880
    // bytes), over the read limit. The copies push the result of `c1` far from its call.
    const std::string filler =
        line(3, "event_msg", {{"type", "token_count"}, {"pad", std::string(1000, 'p')}});
    while (text.size() < 5 * 1024 * 1024) text += filler;
    text += commandItem(4, "c1", 1, "failed", "lost pairing") + shellCall(5, "c2", "make again") +
            commandItem(6, "c2", 0, "completed", "");
    const std::string file = rollouts.write("long", text);
    const std::optional<WatchLetterRequest> request =
        CodexWatchTranscript::read(file, SessionID{"codex", sessionID}, checkpoint, {}, {}, {});
    ASSERT_TRUE(request.has_value());
    // The call of `c1` is read from the start and its result lies in the part after the gap, so it
    // is not paired and is dropped. Both records of `c2` come after the gap and pair as usual.
    EXPECT_EQ(kindsAndTexts(*request), (std::vector<std::pair<Kind, std::string>>{
                                           {Kind::command, "make"},
                                           {Kind::command, "make again"},
                                           {Kind::commandResult, "The harness reported exit code 0.\n"}}));
    ASSERT_EQ(request->evidenceLimits.size(), 3u);
    EXPECT_TRUE(request->evidenceLimits[2].starts_with("The rollout exceeded the transcript read limit."));
}

TEST(CodexWatchTranscript, ChangedLines) {
    struct Case {
        std::optional<std::string> diff;
        std::vector<std::int64_t> lines;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {}},
        {"@@ -10,3 +12,3 @@\n context\n-old\n+new\n context\n", {13}},
        {"@@ -1,2 +1,1 @@\n keep\n-gone\n", {1}},
        {"@@ -1,2 +0,0 @@\n-a\n-b\n", {}},
        {"@@ -1 +10000001 @@\n+x\n", {}},
        {"@@ -1 +x @@\n+x\n", {}},
        {"@@ -1,2 +3 @@\n-a\n-b\n", {}},
        {"@@ -1 +1,20 @@\n+1\n+2\n+3\n+4\n+5\n+6\n+7\n+8\n+9\n+10\n+11\n+12\n+13\n",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"@@ -5 +5 @@\n-a\n b\n@@ -20 +20 @@\n+c\n", {5, 20}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.diff.value_or("(none)"));
        EXPECT_EQ(CodexWatchTranscript::changedLines(test.diff), test.lines);
    }
}

// What the pinned Codex CLI wrote, read as Watch evidence.
TEST(CodexWatchTranscript, RealRollouts) {
    // Later than the shared `checkpoint`, because records after the checkpoint are ignored and the
    // captured evidence must fall before it.
    const Date late = ISO8601::parse("2027-01-01T00:00:00Z").value();
    struct Case {
        const char* fixture;
        std::string id;
        std::string prompt;
        // Left empty, this switches the check off; it does not mean that no observations are
        // expected.
        std::vector<Kind> kinds;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"shell-call",
         "01a2cc08-22c4-7483-aeec-468f20740e0e",
         "run echo",
         {Kind::command, Kind::commandResult},
         {"echo hello-marker", "The harness reported exit code 0.\nhello-marker"}},
        {"failing-command",
         "01a2cc09-cfc1-7000-b679-dea08df04368",
         "list it",
         {Kind::command, Kind::commandResult},
         {"ls /nonexistent-dir-glim", "The harness reported exit code 2.\nls: cannot access"}},
        // 0.169.0 sends apply_patch through the shell tool.
        {"apply-patch",
         "01a2cc09-cfe2-7762-a527-41820e92b358",
         "patch it",
         {},
         {"apply_patch <<'EOF'", "The harness reported a completed add patch."}},
        {"code-mode-script",
         "01a2cc0a-f607-7231-b9ed-33877a617ccd",
         "",
         {},
         {"Shell command in a requested Codex script: echo from-script",
          "Codex reported this script-level result."}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.fixture);
        const std::optional<WatchLetterRequest> request = CodexWatchTranscript::read(
            testing::fixturePath("rollouts/real/" + std::string(test.fixture) + ".jsonl"),
            SessionID{"codex", test.id}, late, {}, {}, {});
        ASSERT_TRUE(request.has_value());
        if (!test.prompt.empty()) {
            EXPECT_EQ(request->ownerPrompt, test.prompt);
        }
        if (!test.kinds.empty()) {
            std::vector<Kind> kinds;
            for (const Observation& observation : request->observations) kinds.push_back(observation.kind);
            EXPECT_EQ(kinds, test.kinds);
        }
        // The separator keeps a piece from matching across two observations, so a piece with a
        // line break in it has to sit inside one.
        std::string all;
        for (const Observation& observation : request->observations) all += observation.text + "\n---\n";
        for (const std::string& piece : test.pieces)
            EXPECT_NE(all.find(piece), std::string::npos) << piece << " in\n" << all;
    }

    const std::string parent = "01a2cc0e-400f-7e12-875c-f8227a482574";
    const std::string child = "01a2cc0e-40a8-7161-9614-804fdef20cfb";
    // No `startedAt` is given, and the record still counts as discovered. Its name becomes the
    // teammate label.
    const SubagentRecord record{
        .id = SessionID{"codex", child}, .parent = SessionID{"codex", parent}, .name = "Socrates"};
    const std::string parentFile = testing::fixturePath("rollouts/real/subagent-parent.jsonl");
    // The captured pair holds only prompts and a spawn, which is no evidence.
    EXPECT_FALSE(CodexWatchTranscript::read(
        parentFile, SessionID{"codex", parent}, late, {record},
        {{child, testing::fixturePath("rollouts/real/subagent-child.jsonl")}}, {}));
    // With the captured shell call's records in the child, the child's task and command count.
    const Rollouts rollouts;
    std::string childText = testing::fixtureText("rollouts/real/subagent-child.jsonl");
    for (const std::string& shellLine : testing::rolloutLines("shell-call")) {
        // With no closing quote the text matches both `function_call` and `function_call_output`;
        // the second condition picks up the end event.
        if (shellLine.find("\"function_call") != std::string::npos ||
            shellLine.find("CommandExecution") != std::string::npos)
            childText += shellLine + "\n";
    }
    const std::optional<WatchLetterRequest> request =
        CodexWatchTranscript::read(parentFile, SessionID{"codex", parent}, late, {record},
                                   {{child, rollouts.write("child", childText)}}, {});
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->ownerPrompt, "spawn");
    bool task = false;
    for (const Observation& observation : request->observations)
        task = task || (observation.kind == Kind::prompt && observation.teammate == "Socrates" &&
                        observation.text == "Count the files here.");
    EXPECT_TRUE(task);
    EXPECT_TRUE(std::any_of(
        request->observations.begin(), request->observations.end(), [](const Observation& observation) {
            return observation.kind == Kind::commandResult && observation.teammate == "Socrates" &&
                   observation.text.find("hello-marker") != std::string::npos;
        }));
    // The subagent count is the last limit in the list.
    EXPECT_NE(request->evidenceLimits.back().find("from 1 of 1 discovered"), std::string::npos);
}

}  // namespace
}  // namespace glim::codex
