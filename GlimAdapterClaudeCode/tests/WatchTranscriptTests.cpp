/*
 * Checks how a session transcript in JSON lines, together with the transcripts of its subagents,
 * becomes a watch letter request. Small builders make single transcript lines, which are joined,
 * written into a temporary project directory and read back through WatchTranscript up to a
 * checkpoint time. The resulting observations are flattened to strings so that tables of cases can
 * state them briefly. Further tests cover large files that are read only in part, cancellation,
 * the line numbers taken from structured patches, and a recorded transcript.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "GlimAdapterClaudeCode/Watch/WatchTranscript.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::claude {
namespace {

using Kind = WatchLetterRequest::Observation::Kind;
using nlohmann::json;

// The root identifier serves both as the file name of the transcript and as the session written
// into its lines. The two have to agree, because root lines of another session are ignored.
const std::string rootID = "5e1f0c2a-1111-4222-8333-444455556666";
const std::string agentID = "a9f3c0d2e7b41568";
const std::string secondAgentID = "b7e2d1c0f9a83456";
// These two notes open the evidence limits wherever the tests compare that list. The gap note and
// the count of subagents follow them when they apply.
const std::string noted1 =
    "The transcripts include recorded shell commands and supported file tools. Reasoning and work outside "
    "the "
    "transcripts are outside this reading.";
const std::string noted2 =
    "Edit excerpts describe attempted changes. Exact lines are available when the harness returned a "
    "structured "
    "patch.";
const std::string gapNote = "The transcript read limit left a gap between the opening and recent activity.";

// Seconds after midnight of the test day.
std::string at(int second) {
    // For example, 3601 gives 01:00:01. Hours are not wrapped, so the argument must stay below
    // 86400 for the text to be a valid time.
    return fmt::format("2026-05-04T{:02}:{:02}:{:02}.000Z", second / 3600, second / 60 % 60, second % 60);
}
Date date(int second) {
    // The parse result is dereferenced unchecked, which relies on the text built above being well
    // formed.
    return *ISO8601::parse(at(second));
}

// Every other line builder goes through here. The type is written twice, on the line and as the
// role of the message, so that a test can later change one of them and create a mismatch.
json line(const std::string& type, const json& content, int second, const std::string& session = rootID) {
    return {{"type", type},
            {"sessionId", session},
            {"timestamp", at(second)},
            {"cwd", "/work/project"},
            {"isSidechain", false},
            {"message", {{"role", type}, {"content", content}}}};
}
json prompt(const std::string& text, int second, const std::string& session = rootID) {
    return line("user", text, second, session);
}
// A tool call is a content block inside an assistant line. Its identifier is what a later result
// line uses to refer back to it.
json toolUse(const std::string& id, const std::string& name, const json& input, int second,
             const std::string& session = rootID) {
    return line("assistant",
                json::array({{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}}}), second,
                session);
}
json bash(const std::string& id, const std::string& command, int second,
          const std::string& session = rootID) {
    return toolUse(id, "Bash", {{"command", command}}, second, session);
}
// Results travel in user lines, which is why a user line is not necessarily a prompt. An empty
// isError leaves the key out altogether, which the reading treats differently from an explicit
// false.
json result(const std::string& id, const json& content, std::optional<bool> isError, int second,
            const std::string& session = rootID) {
    json block = {{"type", "tool_result"}, {"tool_use_id", id}, {"content", content}};
    if (isError) block["is_error"] = *isError;
    return line("user", json::array({block}), second, session);
}
// Takes a copy, so the caller's line stays as it was. Only the top level is touched: setting
// "type" to "user" on an assistant line leaves its message role as "assistant".
json withKey(json made, const std::string& key, const json& value) {
    made[key] = value;
    return made;
}

// dump() escapes line breaks inside strings, so each value stays on one line. The newline after
// the last one lets a test append raw text as a further line.
std::string jsonl(const std::vector<json>& lines) {
    std::string text;
    for (const json& each : lines) text += each.dump() + "\n";
    return text;
}

// One observation as the table writes it: kind, teammate in brackets, text, and patch lines.
std::string describe(const WatchLetterRequest::Observation& observation) {
    std::string text = std::string(toString(observation.kind));
    // Root observations carry no teammate, so brackets in an expected string mean that the entry
    // came from a subagent.
    if (observation.teammate) text += " [" + *observation.teammate + "]";
    text += " " + observation.text;
    // Only line numbers are printed, as in "@ 11 12". The path is left out, and a location without
    // lines looks the same as no location, so tests that care about either check the field itself.
    if (observation.location && !observation.location->lines.empty()) {
        text += " @";
        for (const std::int64_t number : observation.location->lines) text += " " + std::to_string(number);
    }
    return text;
}

// Lays out the files as the reader looks for them: the root transcript directly in the project
// directory, and its subagents in a directory named after the session beside it.
class WatchTranscriptTest : public ::testing::Test {
protected:
    // The transcript path below is derived from this member, so the declaration order has to stay.
    glim::testing::TemporaryDirectory directory{"glim-wt"};
    std::string transcript = directory.path("project/" + rootID + ".jsonl");
    SessionID session{HarnessID{"claude-code"}, rootID};

    void SetUp() override {
        // This creates the project directory along the way, without which the root transcript
        // could not be opened for writing either.
        std::filesystem::create_directories(directory.path("project/" + rootID + "/subagents"));
    }

    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the reader opens it. Opening truncates, which lets table rows reuse the same file.
    void writeRoot(const std::string& text) const { std::ofstream(transcript, std::ios::binary) << text; }
    // The name needs both the "agent-" prefix and the bare identifier from the subagent's record,
    // since the record itself holds no path here.
    void writeSubagent(const std::string& id, const std::string& text) const {
        std::ofstream(directory.path("project/" + rootID + "/subagents/agent-" + id + ".jsonl"),
                      std::ios::binary)
            << text;
    }

    // Name and role are optional because the label shown for a teammate depends on which of them
    // is present.
    static SubagentRecord subagent(const std::string& id, std::optional<std::string> name = std::nullopt,
                                   std::optional<std::string> role = std::nullopt) {
        SubagentRecord record;
        record.id = SessionID{HarnessID{"claude-code"}, id};
        record.parent = SessionID{HarnessID{"claude-code"}, rootID};
        record.name = std::move(name);
        record.role = std::move(role);
        return record;
    }

    // Keeps "no request" apart from a request with observations, so a row can expect either. The
    // default checkpoint is 3600, that is 01:00:00 on the test day.
    std::optional<std::vector<std::string>> observations(const std::vector<SubagentRecord>& subagents = {},
                                                         int through = 3600) const {
        const std::optional<WatchLetterRequest> request =
            WatchTranscript::letterRequest(transcript, session, date(through), subagents);
        // A missing request is passed on as such and not turned into an empty list.
        if (!request) return std::nullopt;
        std::vector<std::string> described;
        for (const WatchLetterRequest::Observation& observation : request->observations)
            described.push_back(describe(observation));
        return described;
    }
};

TEST_F(WatchTranscriptTest, TheRootsEvidenceFollowsTheTranscriptsRules) {
    // These sentences stand for the three states of is_error: true, false and absent. The output
    // of the tool follows on a new line, and an empty output adds no line.
    const std::string error = "The harness reported an error.";
    const std::string success = "The harness reported success.";
    const std::string unstated = "The harness supplied a result without an explicit status.";
    // Numbering starts at 10 with the context line " a". The removed "-b" takes no number in the
    // new file, so "+c" is 11 and "+d" is 12.
    const json patch = {
        {"filePath", "/work/project/a.txt"},
        {"structuredPatch", json::array({{{"newStart", 10}, {"lines", {" a", "-b", "+c", "+d"}}}})}};
    const json edit = {{"file_path", "/work/project/a.txt"}, {"old_string", "b"}, {"new_string", "c\nd"}};
    const json multiEdit = {
        {"file_path", "/work/project/a.txt"},
        {"edits",
         json::array({{{"old_string", "b"}, {"new_string", "c"}},
                      {{"file_path", "/work/project/z.txt"}, {"old_string", "y"}, {"new_string", "z"}}})}};
    struct Case {
        std::string name;
        std::vector<json> lines;
        // Absent when no request may result. Prompts, text replies and file reads are not enough
        // for one: at least one command or change has to be present.
        std::optional<std::vector<std::string>> expected;
    };
    // Rows differ from a minimal session in one respect each. The checkpoint is inclusive, so a
    // call at 3600 counts and one at 3601 does not. Calls before the first prompt are left out,
    // since that prompt defines the task. A result needs an unanswered call with its identifier,
    // so a repeated or unknown one vanishes. A line holds a single toolUseResult, so when two
    // results share the line neither gets the patch lines. A failed edit loses them as well, on
    // the change and on its result.
    for (const Case& row : std::vector<Case>{
             {"no prompt at all", {bash("t1", "make", 1), result("t1", "ok", false, 2)}, std::nullopt},
             {"only prompts and text replies",
              {prompt("Fix it.", 1),
               line("assistant", json::array({{{"type", "text"}, {"text", "Done."}}}), 2),
               prompt("Thanks.", 3)},
              std::nullopt},
             {"the second prompt is evidence, the first is the task",
              {prompt("Fix it.", 1), bash("t1", "make", 2), prompt("  Also the docs.\n", 3)},
              std::vector<std::string>{"command make", "prompt Also the docs."}},
             {"what is not a prompt",
              {prompt("Fix it.", 1), bash("t1", "make", 2), withKey(prompt("meta", 3), "isMeta", true),
               withKey(prompt("summary", 4), "isCompactSummary", true), prompt("<system-reminder>x", 5),
               prompt("<local-command-stdout>x", 6), prompt("<command-name>/clear", 7),
               prompt(std::string(CompletionHandoff::prompt), 8),
               prompt("<task-notification><task-id>1</task-id></task-notification>", 9),
               line("user", json::array({{{"type", "text"}, {"text", "t"}}, {{"type", "tool_result"}}}), 10)},
              std::vector<std::string>{"command make"}},
             {"tool uses before the first prompt",
              {bash("t0", "rm -rf /", 1), prompt("Fix it.", 2), bash("t1", "make", 3)},
              std::vector<std::string>{"command make"}},
             {"the checkpoint itself is read, a second later is not",
              {prompt("Fix it.", 1), bash("t1", "make", 3600), bash("t2", "make again", 3601)},
              std::vector<std::string>{"command make"}},
             {"a sidechain line in the root",
              {prompt("Fix it.", 1), withKey(bash("t0", "side", 2), "isSidechain", true),
               bash("t1", "make", 3)},
              std::vector<std::string>{"command make"}},
             {"a line of another session or a role unlike its type",
              {prompt("Fix it.", 1), bash("t0", "elsewhere", 2, "other-session"),
               withKey(bash("t2", "odd", 3), "type", "user"), bash("t1", "make", 4)},
              std::vector<std::string>{"command make"}},
             {"the three statuses",
              {prompt("Fix it.", 1), bash("t1", "make", 2), result("t1", "boom", true, 3),
               bash("t2", "ls", 4),
               result("t2",
                      json::array({{{"type", "text"}, {"text", "a"}}, {{"type", "text"}, {"text", "b"}}}),
                      std::nullopt, 5),
               bash("t3", "true", 6), result("t3", "", false, 7)},
              std::vector<std::string>{"command make", "commandResult " + error + "\nboom", "command ls",
                                       "commandResult " + unstated + "\na\nb", "command true",
                                       "commandResult " + success}},
             {"a result is matched to its call once",
              {prompt("Fix it.", 1), bash("t1", "make", 2), result("t1", "ok", false, 3),
               result("t1", "again", false, 4), result("unknown", "x", false, 5)},
              std::vector<std::string>{"command make", "commandResult " + success + "\nok"}},
             {"an edit gets the new lines of its structured patch",
              {prompt("Fix it.", 1), toolUse("e1", "Edit", edit, 2),
               withKey(result("e1", "updated", false, 3), "toolUseResult", patch)},
              std::vector<std::string>{"change Edit requested\nReplacement excerpt \u00b7 not the whole "
                                       "file. Counts describe the supplied replacement.\n-b\n+c\n+d @ 11 12",
                                       "changeResult " + success + "\nupdated @ 11 12"}},
             {"a successful edit as Claude Code writes it, without is_error",
              {prompt("Fix it.", 1), toolUse("e1", "Edit", edit, 2),
               withKey(result("e1", "updated", std::nullopt, 3), "toolUseResult", patch)},
              std::vector<std::string>{"change Edit requested\nReplacement excerpt \u00b7 not the whole "
                                       "file. Counts describe the supplied replacement.\n-b\n+c\n+d @ 11 12",
                                       "changeResult " + unstated + "\nupdated @ 11 12"}},
             {"a failed edit keeps no patch lines",
              {prompt("Fix it.", 1), toolUse("e1", "Edit", edit, 2),
               withKey(result("e1", "no match", true, 3), "toolUseResult", patch)},
              std::vector<std::string>{"change Edit requested\nReplacement excerpt \u00b7 not the whole "
                                       "file. Counts describe the supplied replacement.\n-b\n+c\n+d",
                                       "changeResult " + error + "\nno match"}},
             {"two results in one line use no patch",
              {prompt("Fix it.", 1),
               line("assistant",
                    json::array({{{"type", "tool_use"}, {"id", "e1"}, {"name", "Edit"}, {"input", edit}},
                                 {{"type", "tool_use"},
                                  {"id", "b1"},
                                  {"name", "Bash"},
                                  {"input", {{"command", "ls"}}}}}),
                    2),
               withKey(
                   line("user",
                        json::array({{{"type", "tool_result"}, {"tool_use_id", "e1"}, {"is_error", false}},
                                     {{"type", "tool_result"}, {"tool_use_id", "b1"}, {"is_error", false}}}),
                        3),
                   "toolUseResult", patch)},
              std::vector<std::string>{"change Edit requested\nReplacement excerpt \u00b7 not the whole "
                                       "file. Counts describe the supplied replacement.\n-b\n+c\n+d",
                                       "command ls", "changeResult " + success, "commandResult " + success}},
             {"a multi-edit's changes share the patch where their path matches",
              {prompt("Fix it.", 1), toolUse("m1", "MultiEdit", multiEdit, 2),
               withKey(result("m1", "done", false, 3), "toolUseResult", patch)},
              std::vector<std::string>{"change Edit requested\nReplacement excerpt \u00b7 not the whole "
                                       "file. Counts describe the supplied replacement.\n-b\n+c @ 11 12",
                                       "change Edit requested\nReplacement excerpt \u00b7 not the whole "
                                       "file. Counts describe the supplied replacement.\n-y\n+z",
                                       "changeResult " + success + "\ndone @ 11 12"}},
             {"a write shows its contents",
              {prompt("Fix it.", 1),
               toolUse("w1", "Write", {{"file_path", "/work/project/n.txt"}, {"content", "fresh\n"}}, 2),
               toolUse("w2", "Write", {{"file_path", "/work/project/n.txt"}}, 3),
               toolUse("r1", "Read", {{"file_path", "/work/project/n.txt"}}, 4)},
              std::vector<std::string>{
                  "change Write requested\nProposed contents \u00b7 previous contents were not "
                  "supplied; change size is unknown.\nfresh\n"}},
             {"only a change counts as much as a command",
              {prompt("Fix it.", 1), prompt("More.", 2), toolUse("r1", "Read", {{"file_path", "/x"}}, 3),
               result("r1", "text", false, 4)},
              std::nullopt},
         }) {
        SCOPED_TRACE(row.name);
        // Each row also ends with a line that is not JSON and one that lacks nearly every field.
        // Neither may spoil the reading or add an observation.
        writeRoot(jsonl(row.lines) + "not json\n{\"type\":\"user\"}\n");
        EXPECT_EQ(observations(), row.expected);
    }
}

TEST_F(WatchTranscriptTest, TheRequestCarriesTheTaskItsDirectoryAndTheNotes) {
    writeRoot(jsonl({withKey(prompt("Fix it.", 1), "cwd", "/work/other dir"), bash("t1", "make", 2)}));
    const std::optional<WatchLetterRequest> request =
        WatchTranscript::letterRequest(transcript, session, date(100), {});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->session, session);
    // The completion time is the checkpoint that was passed in, not the time of the last line,
    // which is 2 here.
    EXPECT_EQ(request->completedAt, date(100));
    EXPECT_EQ(request->ownerPrompt, "Fix it.");
    EXPECT_EQ(request->workingDirectory, "file:///work/other%20dir");
    // With no subagents given there is no count sentence, and a small file leaves no gap to
    // report.
    EXPECT_EQ(request->evidenceLimits, (std::vector<std::string>{noted1, noted2}));
    // The first prompt became the task and not an observation, so the command comes first. Its
    // call identifier is kept, and a command has no file location.
    EXPECT_EQ(request->observations[0].callID, "t1");
    EXPECT_EQ(request->observations[0].location, std::nullopt);

    // A relative directory cannot be turned into a file URL, so it is left out, but the request
    // itself is still made.
    writeRoot(jsonl({withKey(prompt("Fix it.", 1), "cwd", "relative"), bash("t1", "make", 2)}));
    EXPECT_EQ(WatchTranscript::letterRequest(transcript, session, date(100), {})->workingDirectory,
              std::nullopt);
    // A transcript that does not exist gives no request and raises no error.
    EXPECT_EQ(WatchTranscript::letterRequest(directory.path("missing.jsonl"), session, date(100), {}),
              std::nullopt);
}

TEST_F(WatchTranscriptTest, SubagentsAddTheirActivityWithinTheBudget) {
    // Each row pairs the lines of the root with those of one subagent and states both the merged
    // observations and the sentence that counts the subagents.
    struct Case {
        std::string name;
        std::vector<json> root;
        std::vector<json> agent;
        // The label shown for a teammate comes from this record: the name if set, else the role,
        // else "Subagent" with the first eight characters of the identifier.
        SubagentRecord record;
        std::optional<std::vector<std::string>> expected;
        // The last of the evidence limits, compared only when a request was made.
        std::string note;
    };
    // Has both a name and a role, so the label "tester" in the rows also shows that the name takes
    // precedence over "Explore".
    const SubagentRecord named = subagent(agentID, "tester", "Explore");
    const std::string one = "The reading includes activity from 1 of 2 linked subagents by this checkpoint.";
    // The root's prompt is present in each row and names the task, so a subagent's opening prompt
    // is evidence like any later one. Observations are merged by time, not by their order in the
    // file: the agent's call at 4 moves ahead of its call at 5, and at 5 the root comes before the
    // agent. Sidechain lines, skipped in the root, are accepted here, and so are lines that carry
    // either the agent's or the root's session identifier, but no third one.
    for (const Case& row : std::vector<Case>{
             {"a subagent's first prompt is already evidence, named with its teammate",
              {prompt("Fix it.", 1)},
              {prompt("Explore the parser.", 2, agentID), bash("s1", "grep -r parse", 3, agentID)},
              named,
              std::vector<std::string>{"prompt [tester] Explore the parser.",
                                       "command [tester] grep -r parse"},
              one},
             {"a subagent may run the only command",
              {prompt("Fix it.", 1)},
              {bash("s1", "make", 2, agentID)},
              subagent(agentID, std::nullopt, "Explore"),
              std::vector<std::string>{"command [Explore] make"},
              one},
             {"a subagent without name or role",
              {prompt("Fix it.", 1)},
              {bash("s1", "make", 2, agentID)},
              subagent(agentID),
              std::vector<std::string>{"command [Subagent a9f3c0d2] make"},
              one},
             {"sidechain lines and the root's own identifier are read in a subagent",
              {prompt("Fix it.", 1)},
              {withKey(bash("s1", "make", 2, agentID), "isSidechain", true), bash("s2", "lint", 3, rootID),
               bash("s3", "foreign", 4, "someone-else")},
              named,
              std::vector<std::string>{"command [tester] make", "command [tester] lint"},
              one},
             {"equal times keep the root first",
              {prompt("Fix it.", 1), bash("t1", "root make", 5)},
              {bash("s1", "agent make", 5, agentID), bash("s2", "agent early", 4, agentID)},
              named,
              std::vector<std::string>{"command [tester] agent early", "command root make",
                                       "command [tester] agent make"},
              one},
             {"a subagent that gave nothing is not linked",
              {prompt("Fix it.", 1), bash("t1", "make", 2)},
              {line("assistant", json::array({{{"type", "text"}, {"text", "Nothing."}}}), 3, agentID)},
              named,
              std::vector<std::string>{"command make"},
              "The reading includes activity from 0 of 2 linked subagents by this checkpoint."},
         }) {
        SCOPED_TRACE(row.name);
        writeRoot(jsonl(row.root));
        // The agent's file is overwritten for each row, so nothing carries over from the row
        // before.
        writeSubagent(agentID, jsonl(row.agent));
        // The second record has no transcript: it is counted, not linked.
        const std::vector<SubagentRecord> records = {row.record, subagent(secondAgentID, "missing")};
        // Two records are passed each time, which is why the sentences say "of 2" although only
        // one agent has a file.
        EXPECT_EQ(observations(records), row.expected);
        const std::optional<WatchLetterRequest> request =
            WatchTranscript::letterRequest(transcript, session, date(3600), records);
        // The guard avoids dereferencing an absent request. A row that lost its request has
        // already failed the comparison above.
        if (request) {
            EXPECT_EQ(request->evidenceLimits, (std::vector<std::string>{noted1, noted2, row.note}));
        }
    }
}

// A file of exactly `size` bytes: `opening`, JSON lines of filler, then `closing`.
std::string padded(const std::vector<json>& opening, const std::vector<json>& closing, std::size_t size) {
    // Opening and closing lines sit at the very start and end of the file, so they fall within the
    // parts that a sampled reading keeps. The size has to exceed both together, or the unsigned
    // subtraction further down would wrap around.
    const std::string head = jsonl(opening);
    const std::string tail = jsonl(closing);
    std::string filler;
    // The filler must not affect the result. A plain text reply gives no observation, and its root
    // session is accepted in a subagent's file too, so the same line serves for both kinds of
    // transcript.
    const json pad = line("assistant", json::array({{{"type", "text"}, {"text", std::string(900, 'x')}}}), 1);
    const std::string padLine = pad.dump() + "\n";
    while (head.size() + filler.size() + padLine.size() + tail.size() <= size) filler += padLine;
    // What the whole filler lines leave over becomes one line of spaces, with one byte set aside
    // for its newline. This makes the size exact to the byte, which the limit tests depend on.
    filler += std::string(size - head.size() - filler.size() - tail.size() - 1, ' ') + "\n";
    return head + filler + tail;
}

TEST_F(WatchTranscriptTest, ALargeRootIsReadAsItsHeadAndTailAndLeavesTheRestToSubagents) {
    constexpr std::size_t fiveMiB = 5 * 1024 * 1024;
    // A call before the gap and its result after it are not matched; the tail's own call is.
    writeRoot(padded(
        {prompt("Fix it.", 1), bash("t1", "make early", 2)},
        {result("t1", "late result", false, 3), bash("t2", "make late", 4), result("t2", "ok", false, 5)},
        fiveMiB));
    // The expectations below rest on the exact size, so a mistake in the padding should stop the
    // test here and not surface as a puzzling difference later.
    ASSERT_EQ(std::filesystem::file_size(transcript), fiveMiB);
    // The subagent's limit is what the root left: 1 MiB, so a file of that size is read whole and
    // a larger one is sampled.
    writeSubagent(agentID,
                  padded({prompt("Explore.", 6, agentID), bash("s1", "grep", 7, agentID)}, {}, 1'048'576));
    // A single record this time, so the count sentence speaks of 1 linked subagent in total.
    const std::vector<SubagentRecord> records = {subagent(agentID, "tester")};
    const std::optional<WatchLetterRequest> request =
        WatchTranscript::letterRequest(transcript, session, date(3600), records);
    ASSERT_TRUE(request);
    std::vector<std::string> described;
    for (const auto& observation : request->observations) described.push_back(describe(observation));
    // The late result for t1 is missing although its call was read, while the call and result of
    // t2 both lie in the tail and are paired as usual. The agent's lines at 6 and 7 follow by
    // time.
    EXPECT_EQ(described, (std::vector<std::string>{"command make early", "command make late",
                                                   "commandResult The harness reported success.\nok",
                                                   "prompt [tester] Explore.", "command [tester] grep"}));
    // The gap note stands between the two general notes and the subagent count, and the comparison
    // fixes that order.
    EXPECT_EQ(request->evidenceLimits,
              (std::vector<std::string>{noted1, noted2, gapNote,
                                        "The reading includes activity from 1 of 1 linked subagents by this "
                                        "checkpoint."}));

    // One byte more and the subagent is sampled with nothing of the root's budget to spare after it.
    writeSubagent(agentID, padded({bash("s1", "grep", 7, agentID)}, {}, 1'048'577));
    // The root file is unchanged, so it uses the same share of the budget as before. Only the
    // agent's file has grown, from 1,048,576 to 1,048,577 bytes.
    const std::optional<WatchLetterRequest> sampled =
        WatchTranscript::letterRequest(transcript, session, date(3600), records);
    ASSERT_TRUE(sampled);
    // The three are the root's own: the early command, the late command and its result. The
    // agent's grep is gone, and the count sentence drops to 0 of 1.
    EXPECT_EQ(sampled->observations.size(), 3u);
    EXPECT_EQ(sampled->evidenceLimits.back(),
              "The reading includes activity from 0 of 1 linked subagents by this checkpoint.");

    // Without the owner's prompt in the head the root cannot be read.
    writeRoot(padded({bash("t1", "make", 2)}, {prompt("Fix it.", 3), bash("t2", "make", 4)}, fiveMiB));
    // The prompt in the tail cannot stand in for the task, since an earlier one may lie in the
    // gap. This raises an error, whereas a small transcript without a prompt merely gives no
    // request.
    EXPECT_THROW(WatchTranscript::letterRequest(transcript, session, date(3600), records),
                 WatchLetterRequestFailure);
}

TEST_F(WatchTranscriptTest, CancellingEndsAFullReadAtOnce) {
    // The content would give a valid request, so only the cancellation can prevent one. The file
    // has 4 MiB, enough for a reading that has to notice the token on its way.
    writeRoot(padded({prompt("Fix it.", 1), bash("t1", "make", 2)}, {}, 4'194'304));
    std::stop_source stop;
    // Stop is requested before the call, so the outcome does not depend on timing between threads.
    stop.request_stop();
    EXPECT_THROW(WatchTranscript::letterRequest(transcript, session, date(3600), {}, stop.get_token()),
                 CancellationError);
}

// Calls patchLocation directly, because malformed hunks are easier to state as bare values than as
// whole transcripts.
TEST(WatchTranscriptPatch, OnlyAddedLinesOfWellFormedHunksCount) {
    struct Case {
        std::string name;
        json result;
        // Absent when no location may be returned at all, which is also the answer when a
        // well-formed patch adds nothing.
        std::optional<std::vector<std::int64_t>> lines;
    };
    // Supplies a valid file path around the list, so that rows using it can fail only because of
    // their hunks.
    const auto hunks = [](const json& list) { return json{{"filePath", "/p"}, {"structuredPatch", list}}; };
    // More added lines than the twelve that are kept, so the cut becomes visible: numbering from 1
    // must end at 12 and not at 20.
    std::vector<std::string> many(20, "+x");
    for (const Case& row : std::vector<Case>{
             {"one hunk", hunks(json::array({{{"newStart", 10}, {"lines", {" a", "-b", "+c", "+d"}}}})),
              std::vector<std::int64_t>{11, 12}},
             {"two hunks, one bad start",
              hunks(json::array({{{"newStart", 0}, {"lines", {"+a"}}},
                                 {{"newStart", 2.5}, {"lines", {"+a"}}},
                                 {{"newStart", "3"}, {"lines", {"+a"}}},
                                 {{"newStart", 10'000'001}, {"lines", {"+a"}}},
                                 {{"newStart", 4.0}, {"lines", {"", 5, "+a"}}}})),
              std::vector<std::int64_t>{4}},
             {"at most twelve", hunks(json::array({{{"newStart", 1}, {"lines", many}}})),
              std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
             {"only removals", hunks(json::array({{{"newStart", 1}, {"lines", {"-a", "-b"}}}})),
              std::nullopt},
             {"an empty patch", hunks(json::array()), std::nullopt},
             {"no file path", json{{"structuredPatch", json::array({{{"newStart", 1}, {"lines", {"+a"}}}})}},
              std::nullopt},
             {"a patch that is not a list", json{{"filePath", "/p"}, {"structuredPatch", "+a"}},
              std::nullopt},
             {"not an object", json::array(), std::nullopt},
         }) {
        SCOPED_TRACE(row.name);
        const std::optional<WatchLetter::Location> location = WatchTranscript::patchLocation(row.result);
        // Reduces the location to its lines so that one comparison covers both absence and
        // content. The path is checked separately below.
        EXPECT_EQ(location ? std::optional(location->lines) : std::nullopt, row.lines);
        if (location) {
            EXPECT_EQ(location->path, "/p");
        }
    }
}

// A transcript the pinned Claude Code CLI wrote while its model asked for Bash, Read, Edit, Write
// and a Bash call that fails.
TEST(WatchTranscriptReal, ThePinnedToolsTranscriptGivesTheExpectedRequest) {
    // The directory comes from a macro that the build must define. This file is read in place, not
    // copied to a temporary directory.
    const std::string fixture =
        std::string(GLIM_CLAUDE_FIXTURES_DIR) + "/transcripts/real/tools-session.jsonl";
    // Has to match the session recorded inside the fixture, or its lines would count as those of
    // another session and be ignored.
    const SessionID session{HarnessID{"claude-code"}, "4ae0a7bb-1a0b-432d-9613-dbf5abf2efaa"};
    // The checkpoint has to lie after the recording, because lines with a later time are left out.
    const std::optional<WatchLetterRequest> request =
        WatchTranscript::letterRequest(fixture, session, *ISO8601::parse("2027-01-01T00:00:00Z"), {});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->ownerPrompt, "Tidy the notes.");
    EXPECT_EQ(request->workingDirectory, "file:///nonexistent/glim-fixture/work");
    std::vector<std::string> described;
    for (const auto& observation : request->observations) described.push_back(describe(observation));
    // Four calls with one result each make eight entries, as the file read leaves no trace. The
    // assertion has to stop the test on a mismatch, since the checks below index up to 7.
    ASSERT_EQ(described.size(), 8u);
    // The doubled backslashes stand for a literal backslash and n in the shell command, not for
    // line breaks.
    EXPECT_EQ(described[0], "command printf 'alpha\\nbeta\\n' > notes.txt");
    EXPECT_EQ(described[1], "commandResult The harness reported success.\n(Bash completed with no output)");
    // Only the beginning and the end are compared, which leaves out the excerpt between them. The
    // end shows that the patch lines were attached to the change.
    EXPECT_TRUE(described[2].starts_with("change Edit requested\n")) << described[2];
    EXPECT_TRUE(described[2].ends_with(" @ 2 3")) << described[2];
    // The recorded edit succeeded without an is_error key, so its status reads as not stated, and
    // it still keeps the patch lines. The failing command below has the key set and is reported as
    // an error.
    EXPECT_TRUE(
        described[3].starts_with("changeResult The harness supplied a result without an explicit status.\n"
                                 "The file /nonexistent/glim-fixture/work/notes.txt has been updated"))
        << described[3];
    EXPECT_TRUE(described[3].ends_with(" @ 2 3")) << described[3];
    EXPECT_TRUE(described[4].starts_with("change Write requested\n")) << described[4];
    EXPECT_TRUE(
        described[5].starts_with("changeResult The harness supplied a result without an explicit status.\n"
                                 "File created successfully"))
        << described[5];
    EXPECT_EQ(described[6], "command ls missing-folder");
    EXPECT_TRUE(described[7].starts_with("commandResult The harness reported an error.\nExit code 2\n"))
        << described[7];
    // Entry 2 is the edit. The described text holds only line numbers, so the path has to be
    // checked on the observation itself.
    EXPECT_EQ(request->observations[2].location->path, "/nonexistent/glim-fixture/work/notes.txt");
}

}  // namespace
}  // namespace glim::claude
