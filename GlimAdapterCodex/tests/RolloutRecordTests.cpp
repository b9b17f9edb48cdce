/*
 * Checks the decoding and text parsing beneath the event mapping on small inputs, without a mapper
 * or events. payloadOf wraps a payload in a full line and decodes it with RolloutRecord, and most
 * tests pass the result on to RolloutCallFacts or read its fields. CodexUsage and CodexScript are
 * given windows and script text directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GlimAdapterCodex/Rollout/CodexScript.hpp"
#include "GlimAdapterCodex/Rollout/CodexUsage.hpp"
#include "GlimAdapterCodex/Rollout/RolloutCallFacts.hpp"
#include "GlimAdapterCodex/Rollout/RolloutRecord.hpp"
#include "GlimCore/Model/Fingerprint.hpp"
#include "GlimCore/Time/ISO8601.hpp"

namespace glim::codex {
namespace {

// gtest's fatal assertions need a function that returns void, so a bad payload is recorded with
// EXPECT and an empty one is returned. The caller then carries on, and its own checks may fail as
// well.
RolloutPayload payloadOf(const std::string& payloadJSON) {
    const std::optional<RolloutRecord> record =
        RolloutRecord::decode(R"({"type":"response_item","payload":)" + payloadJSON + "}");
    EXPECT_TRUE(record && record->payload) << payloadJSON;
    return record && record->payload ? *record->payload : RolloutPayload{};
}

// A line must be a JSON object with a string type, or there is no record. Inside the payload, one
// field of the wrong type, such as an exit_code of "2" or 2.5, drops the whole payload while the
// record survives. A bad timestamp costs only the timestamp, and null counts as absent.
TEST(RolloutRecordTests, TheRecordIsLenientOutsideAndStrictInside) {
    struct Case {
        std::string line;
        bool decodes;
        bool hasPayload;
        bool hasTimestamp;
    };
    const std::vector<Case> cases = {
        {R"({"type":"event_msg","payload":{"type":"exec_command_end","exit_code":"2"}})", true, false, false},
        {R"({"type":"event_msg","payload":{"type":"exec_command_end","exit_code":2}})", true, true, false},
        {R"({"type":"event_msg","payload":{"type":"exec_command_end","exit_code":2.5}})", true, false, false},
        {R"({"payload":{"type":"task_started"}})", false, false, false},
        {R"({"type":7})", false, false, false},
        {R"([1,2])", false, false, false},
        {R"({"type":"x","timestamp":"2026-12-31T12:16:55.047Z"})", true, false, true},
        {R"({"type":"x","timestamp":"2026-12-31T12:16:55Z"})", true, false, true},
        {R"({"type":"x","timestamp":"yesterday"})", true, false, false},
        {R"({"type":"x","timestamp":12})", true, false, false},
        {R"({"type":"x","payload":{"success":1}})", true, false, false},
        {R"({"type":"x","payload":{"source":7}})", true, false, false},
        {R"({"type":"x","payload":{"source":{"subagent":"s"}}})", true, false, false},
        {R"({"type":"x","payload":{"output":{"text":"a"}}})", true, false, false},
        {R"({"type":"x","payload":{"changes":{"a":{}}}})", true, false, false},
        {R"({"type":"x","payload":{"rate_limits":{"primary":{"window_minutes":5}}}})", true, false, false},
        {R"({"type":"x","payload":{"info":{"last_token_usage":{"input_tokens":"1"}}}})", true, false, false},
        {R"({"type":"x","payload":{"rate_limits":{"primary":null},"exit_code":null}})", true, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        const std::optional<RolloutRecord> record = RolloutRecord::decode(test.line);
        ASSERT_EQ(record.has_value(), test.decodes);
        // Rows that rightly fail to decode have no payload or timestamp to look at.
        if (!record) continue;
        EXPECT_EQ(record->payload.has_value(), test.hasPayload);
        EXPECT_EQ(record->timestamp.has_value(), test.hasTimestamp);
    }
}

TEST(RolloutRecordTests, SourcesAndOutputs) {
    struct Case {
        std::string source;
        std::optional<std::string> hint;
        std::optional<std::string> parent;
    };
    // A plain string is its own hint. For an object, the nickname wins over the agent path, and
    // "codex subagent" is used when it has neither. The parent is filled in only from
    // thread_spawn.
    const std::vector<Case> sources = {
        {R"("exec")", "exec", std::nullopt},
        {R"({"subagent":{"thread_spawn":{"parent_thread_id":"p","agent_path":"a/b"}}})", "a/b", "p"},
        {R"({"subagent":{"thread_spawn":{"parent_thread_id":"p","agent_path":"a","agent_nickname":"Nick"}}})",
         "Nick", "p"},
        {R"({})", "codex subagent", std::nullopt},
        {R"({"subagent":{}})", "codex subagent", std::nullopt},
    };
    for (const Case& test : sources) {
        SCOPED_TRACE(test.source);
        const RolloutPayload payload = payloadOf(R"({"source":)" + test.source + "}");
        ASSERT_TRUE(payload.source);
        EXPECT_EQ(payload.source->displayHint, test.hint);
        EXPECT_EQ(payload.source->parentThreadID, test.parent);
    }
    // Parts are joined with newlines. The image has no text and leaves no blank line behind, and a
    // part without a type still counts.
    EXPECT_EQ(
        payloadOf(R"({"output":[{"type":"input_text","text":"a"},{"type":"image"},{"text":"b"}]})").output,
        "a\nb");
    EXPECT_EQ(payloadOf(R"({"output":[]})").output, "");
}

// Only the source "vscode" yields to the originator. Any other source is kept, as "exec" is beside
// "codex_exec", and an originator without a source is used as it stands.
TEST(RolloutRecordTests, TheTerminalsVscodeSourceGivesWayToItsOriginator) {
    EXPECT_EQ(payloadOf(R"({"source":"vscode","originator":"codex-tui"})").sessionHint(), "codex-tui");
    EXPECT_EQ(payloadOf(R"({"source":"vscode"})").sessionHint(), "vscode");
    EXPECT_EQ(payloadOf(R"({"source":"exec","originator":"codex_exec"})").sessionHint(), "exec");
    EXPECT_EQ(payloadOf(R"({"originator":"codex_vscode"})").sessionHint(), "codex_vscode");
}

TEST(RolloutRecordTests, CallFacts) {
    const RolloutPayload shell =
        payloadOf(R"({"name":"shell","arguments":"{\"command\":[\"ls\",\"-la\"]}"})");
    // An argument array is joined with spaces for display, but it is not offered as a shell
    // command.
    EXPECT_EQ(RolloutCallFacts::callDetail(shell), "ls -la");
    EXPECT_EQ(RolloutCallFacts::shellCommand(shell), std::nullopt);
    const RolloutPayload nullCmd =
        payloadOf(R"({"name":"exec","arguments":"{\"cmd\":null,\"command\":\"ls\"}"})");
    // A cmd that is present but null hides the command beside it; there is no fallback to "ls".
    EXPECT_EQ(RolloutCallFacts::shellCommand(nullCmd), std::nullopt);
    const RolloutPayload exec = payloadOf(R"({"name":"exec_command","arguments":"{\"cmd\":\" ls \"}"})");
    // The shell command keeps its surrounding spaces, unlike summaries and messages to the user,
    // which are trimmed.
    EXPECT_EQ(RolloutCallFacts::shellCommand(exec), " ls ");
    EXPECT_EQ(RolloutCallFacts::callDetail(payloadOf(R"({"input":"raw","arguments":"{\"cmd\":\"x\"}"})")),
              "raw");
    EXPECT_EQ(RolloutCallFacts::callDetail(payloadOf(R"({"arguments":"{\"cmd\":\"\",\"path\":\"/a\"}"})")),
              "/a");
    EXPECT_EQ(RolloutCallFacts::callSummary(
                  payloadOf(R"({"arguments":"{\"title\":\"  \",\"completion_summary\":\" Done \"}"})")),
              "Done");
    // The fingerprint must not depend on key order, or the same call written twice could look like
    // two different ones.
    EXPECT_EQ(RolloutCallFacts::argumentsFingerprint(payloadOf(R"({"arguments":"{\"a\":1,\"b\":2}"})")),
              RolloutCallFacts::argumentsFingerprint(payloadOf(R"({"arguments":"{\"b\":2,\"a\":1}"})")));
    EXPECT_EQ(RolloutCallFacts::argumentsFingerprint(payloadOf(R"({"input":""})")), fingerprint(""));
    // Spaces before the status letter and after the path are dropped, while those inside the path
    // stay, giving "b  c". "AM x" has two letters and "D" has no path, so both are skipped along
    // with "Success."
    EXPECT_EQ(
        RolloutCallFacts::patchedPaths(payloadOf(R"({"stdout":"Success.\n  A a.txt\nM b  c \nAM x\nD\n"})")),
        (std::vector<std::string>{"a.txt", "b  c"}));
    EXPECT_EQ(RolloutCallFacts::messageToUser(
                  payloadOf(R"({"name":"send_message_to_user_async","arguments":"{\"message\":\" Hi \"}"})")),
              "Hi");
    EXPECT_EQ(RolloutCallFacts::messageToUser(
                  payloadOf(R"({"name":"send_message_to_user_async","arguments":"{\"message\":\"  \"}"})")),
              std::nullopt);
}

TEST(RolloutRecordTests, RateLimitWindowLabels) {
    // The label uses the largest unit that divides the minutes evenly: 4320 is 3 times 1440, so
    // "3d", while 90 is no whole number of hours and stays "90m". Seven days read as "Week", and
    // an unknown length as "Limit".
    const std::vector<std::pair<std::optional<std::int64_t>, std::string>> cases = {
        {300, "5h"},  {10080, "Week"}, {4320, "3d"},           {45, "45m"}, {120, "2h"}, {90, "90m"},
        {1440, "1d"}, {600, "10h"},    {std::nullopt, "Limit"}};
    for (const auto& [minutes, label] : cases) {
        const std::optional<UsageLimit> limit = CodexUsage::usageLimit({42.5, minutes, 1700000000});
        ASSERT_TRUE(limit);
        EXPECT_EQ(limit->label, label);
        // The ID is built from the minutes and not from the label, so it does not change with the
        // wording.
        EXPECT_EQ(limit->id, minutes ? "window:" + std::to_string(*minutes) : "Limit");
        EXPECT_EQ(limit->resetsAt, ISO8601::parse("2023-11-14T22:13:20Z"));
    }
    EXPECT_FALSE(CodexUsage::usageLimit({std::nan(""), 300, std::nullopt}));
    RolloutPayload payload;
    // A figure that is not finite makes its window unusable. This is the payload's only window, so
    // no snapshot is made at all.
    payload.rateLimits = CodexRateLimits{CodexRateLimitWindow{INFINITY, 300, std::nullopt}, std::nullopt};
    EXPECT_FALSE(CodexUsage::usageSnapshot(payload, HarnessID{"codex"}, Date{}));
}

TEST(RolloutRecordTests, ScriptCallsAndOutcomes) {
    const std::string script =
        "const r = await tools.exec_command({cmd: \"echo \\\"hi\\\"\\n\"});\n"
        "await tools.read_file({cmd: '', path: `/a`});\n"
        "await tools.apply_patch(\"*** Begin Patch\\n*** Add File: a.txt\\n*** Update File: b.txt\\n*** "
        "Delete File: c.txt\\n\");\n";
    const std::vector<CodexScript::Call> calls = CodexScript::calls(script);
    ASSERT_EQ(calls.size(), 3u);
    // Escapes in the script's string literals are resolved, so the argument holds real quotes and
    // a real newline.
    EXPECT_EQ(calls[0].argument, "echo \"hi\"\n");
    EXPECT_EQ(calls[1].argument, "/a");
    // The patch touches three files: the first is named and the other two are counted.
    EXPECT_EQ(calls[2].argument, "a.txt +2");
    EXPECT_EQ(CodexScript::summary(script)->text, "echo \"hi\"\n  (+2 more)");
    // The string is cut off before its closing quote, so the call is still found but has no
    // argument, and the summary falls back to the tool's name.
    EXPECT_EQ(CodexScript::summary("tools.view({path: \"x"),
              (CodexScript::Summary{{"view", std::nullopt}, "view"}));

    struct Case {
        std::string text;
        std::optional<CodexScript::Outcome> outcome;
    };
    // The status and wall time lines are stripped from the output. A failure takes its reason from
    // the error line or the first line of output, and otherwise from the status itself in lower
    // case. A running script's text is read from the output field of its JSON, and text without a
    // script status gives no outcome.
    const std::vector<Case> cases = {
        {"Script completed\nWall time 0.2 seconds\nOutput:\n\nfrom-script\n",
         CodexScript::Outcome{"from-script"}},
        {"Script failed\nWall time 1 s\n\nfirst\nsecond", CodexScript::Outcome{"first\nsecond", "first"}},
        {"Script failed", CodexScript::Outcome{"", "script failed"}},
        {"Script error:", CodexScript::Outcome{"", "script error"}},
        {"Script error:  bad thing ", CodexScript::Outcome{"", "bad thing"}},
        {"Script running\n{\"output\":\"partial\"}", CodexScript::Outcome{"partial"}},
        {"Exit code: 0", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(CodexScript::outcome(test.text), test.outcome);
    }
}

}  // namespace
}  // namespace glim::codex
