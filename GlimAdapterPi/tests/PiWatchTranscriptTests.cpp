/*
 * Checks how WatchTranscript turns a session log into a letter request as of a checkpoint time.
 * The builders write records that form a tree through id and parentId, lines joins them into a
 * file, and the fixture's read hands that file to letterRequest. Three outcomes are covered: a
 * request with owner prompt and observations, no value for an unusable log, and an exception when
 * a sampled file lacks what is needed or a stop was requested.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterPi/Files/WatchTranscript.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::pi {
namespace {

using Kind = WatchLetterRequest::Observation::Kind;

// Both the default header and the session asked for use this id; a log whose header carries
// another id is not read.
const std::string native = "01a2cc12-3c66-7651-9df8-efec95a21092";
const SessionID session{HarnessID{"pi"}, native};

// Takes 0 to 59, padded to two digits: at(5) is 12:00:05. The parse result is dereferenced
// directly, so the text has to be a valid time.
Date at(int second) {
    return *ISO8601::parse("2026-12-31T12:00:" + std::string(second < 10 ? "0" : "") +
                           std::to_string(second) + ".000Z");
}

// Produces the same text that at() parses, so a record stamped n and a checkpoint of at(n) are the
// same moment.
std::string stamp(int second) {
    return "2026-12-31T12:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) + ".000Z";
}

// Lines in the shapes pi 0.73.1 writes (see tests/fixtures/real/session-*.jsonl).
std::string header(int second = 0, const std::string& id = native, const char* cwd = "/home/owner/project") {
    nlohmann::json line = {{"type", "session"}, {"version", 3}, {"id", id}, {"timestamp", stamp(second)}};
    // A null cwd omits the key, which differs from writing an empty or null value.
    if (cwd) line["cwd"] = cwd;
    return line.dump();
}
// An absent parent becomes JSON null and marks the root of the tree; otherwise parent names the
// record this one continues from. Two records with the same parent are two branches.
std::string message(const std::string& id, const std::optional<std::string>& parent, int second,
                    nlohmann::json body) {
    return nlohmann::json{{"type", "message"},
                          {"id", id},
                          {"parentId", parent ? nlohmann::json(*parent) : nlohmann::json(nullptr)},
                          {"timestamp", stamp(second)},
                          {"message", std::move(body)}}
        .dump();
}
std::string user(const std::string& id, const std::optional<std::string>& parent, int second,
                 const std::string& text) {
    // The extra braces around the text block make content an array with one object. With one pair
    // fewer, nlohmann would build a plain object.
    return message(id, parent, second, {{"role", "user"}, {"content", {{{"type", "text"}, {"text", text}}}}});
}
// The id places the record in the tree, while callID ties the call to its result; the two are
// independent.
std::string call(const std::string& id, const std::string& parent, int second, const std::string& callID,
                 const std::string& tool, nlohmann::json arguments) {
    return message(
        id, parent, second,
        {{"role", "assistant"},
         {"content",
          {{{"type", "toolCall"}, {"id", callID}, {"name", tool}, {"arguments", std::move(arguments)}}}},
         {"stopReason", "toolUse"}});
}
// Three states are possible: isError true, false, or left out when it is empty. The tool name is
// fixed to bash even when the result answers an edit.
std::string result(const std::string& id, const std::string& parent, int second, const std::string& callID,
                   std::optional<bool> isError, const std::string& text = "") {
    nlohmann::json body = {{"role", "toolResult"}, {"toolCallId", callID}, {"toolName", "bash"}};
    body["content"] =
        text.empty() ? nlohmann::json::array() : nlohmann::json{{{"type", "text"}, {"text", text}}};
    if (isError) body["isError"] = *isError;
    return message(id, parent, second, body);
}

// Ends the last record with a line feed too. The noLineFeed case passes a bare header to get a
// file without one.
std::string lines(const std::vector<std::string>& all) {
    std::string text;
    for (const std::string& line : all) text += line + "\n";
    return text;
}

class PiWatchTranscriptTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory folder{"glim-pi-transcript"};

    // The default checkpoint of second 59 lies after the stamps used in these tests, so by default
    // no record is cut off.
    std::optional<WatchLetterRequest> read(const std::string& contents, Date through = at(59)) {
        return WatchTranscript::letterRequest(folder.write("session.jsonl", contents), session, through);
    }
    // Reduces observations to kind and text, so that whole lists compare in one step; call ids and
    // locations are checked separately.
    static std::vector<std::pair<Kind, std::string>> observed(const WatchLetterRequest& request) {
        std::vector<std::pair<Kind, std::string>> seen;
        for (const auto& observation : request.observations)
            seen.emplace_back(observation.kind, observation.text);
        return seen;
    }
};

TEST_F(PiWatchTranscriptTest, ACapturedDenialGivesTheCommandAndItsError) {
    // Binary mode keeps the captured bytes exactly as they are.
    std::ifstream file(std::string(GLIM_PI_FIXTURES_DIR) + "/real/session-deny.jsonl", std::ios::binary);
    const std::string contents{std::istreambuf_iterator<char>(file), {}};
    const SessionID denied{HarnessID{"pi"}, "01a2cc2f-18ae-7063-8a2b-00faa0d8757c"};
    const auto request = WatchTranscript::letterRequest(folder.write("deny.jsonl", contents), denied,
                                                        *ISO8601::parse("2027-01-01T00:00:00Z"));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->ownerPrompt, "RUN: rm -rf scratch");
    EXPECT_EQ(observed(*request), (std::vector<std::pair<Kind, std::string>>{
                                      {Kind::command, "rm -rf scratch"},
                                      {Kind::commandResult, "The harness reported an error.\nNot here"}}));
    // The result keeps the id of the call it answers, taken from the captured log.
    EXPECT_EQ(request->observations[1].callID, "call_4");
    EXPECT_EQ(request->workingDirectory, "file:///home/owner/project");
    // A file read in full states two limits on its evidence; the sampled file further down states
    // four.
    EXPECT_EQ(request->evidenceLimits.size(), 2u);
}

// At second 30 the last record is r3b, since the one named later is stamped 40. Following parents
// from r3b gives r3, a3, u3, u2, r1, a1 and u1. The records a2 and r2 also hang off u1 but lie on
// no path to r3b, so the abandoned command must not appear.
TEST_F(PiWatchTranscriptTest, OnlyTheBranchToTheLastRecordByTheCheckpointIsRead) {
    const std::string contents = lines({
        header(),
        user("u1", std::nullopt, 1, "Tidy the project"),
        call("a1", "u1", 2, "c1", "bash", {{"command", "rm -rf build"}}),
        result("r1", "a1", 3, "c1", false, "(no output)"),
        call("a2", "u1", 4, "c2", "bash", {{"command", "echo abandoned branch"}}),
        result("r2", "a2", 5, "c2", true),
        user("u2", "r1", 6, std::string(CompletionHandoff::prompt)),
        user("u3", "u2", 7, "Now the docs"),
        call("a3", "u3", 8, "c3", "edit", {{"path", "README.md"}, {"oldText", "old"}, {"newText", "new"}}),
        result("r3", "a3", 9, "c3", std::nullopt),
        result("r3b", "r3", 10, "c3", false, "again"),
        call("later", "r3b", 40, "c9", "bash", {{"command", "echo after the checkpoint"}}),
    });
    const auto request = read(contents, at(30));
    ASSERT_TRUE(request.has_value());
    // The first prompt on the branch becomes the owner prompt, and a later one such as u3 becomes
    // an observation. The handoff prompt in u2 is neither.
    EXPECT_EQ(request->ownerPrompt, "Tidy the project");
    const auto seen = observed(*request);
    // The second result of c3 and everything after the checkpoint are left out.
    ASSERT_EQ(seen.size(), 5u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0], std::pair(Kind::command, std::string("rm -rf build")));
    EXPECT_EQ(seen[1], std::pair(Kind::commandResult,
                                 std::string("The harness returned without a tool error.\n(no output)")));
    EXPECT_EQ(seen[2], std::pair(Kind::prompt, std::string("Now the docs")));
    EXPECT_EQ(seen[3].first, Kind::change);
    EXPECT_TRUE(seen[3].second.starts_with("Change requested\n")) << seen[3].second;
    EXPECT_EQ(request->observations[3].location, (WatchLetter::Location{"README.md", {}}));
    // Without an isError field the wording claims neither success nor failure. The kind follows
    // the edit call that c3 refers to, not the tool name in the result, which says bash.
    EXPECT_EQ(seen[4],
              std::pair(Kind::changeResult,
                        std::string("The harness supplied a result without a separate status field.")));
    EXPECT_EQ(request->observations[4].callID, "c3");
}

// A prompt without usable activity gives no request. The rows marked false rely on this: no
// request means that the single call was ignored, be it for an empty path, a missing argument or a
// tool that only reads.
TEST_F(PiWatchTranscriptTest, CallsAreReadInTheShapesPiWrites) {
    struct Row {
        const char* name;
        std::string tool;
        nlohmann::json arguments;
        bool observed;
        const char* contains;
    };
    // An edit may carry its texts in a list or directly beside the path; both forms count, but an
    // old text without a new one does not.
    const Row rows[] = {
        {"bash", "bash", {{"command", "ls -la"}}, true, "ls -la"},
        {"editList",
         "edit",
         {{"path", "a.txt"}, {"edits", {{{"oldText", "one"}, {"newText", "two"}}}}},
         true,
         "two"},
        {"editDirect", "edit", {{"path", "a.txt"}, {"oldText", "one"}, {"newText", "three"}}, true, "three"},
        {"editWithEmptyPath", "edit", {{"path", ""}, {"oldText", "one"}, {"newText", "two"}}, false, ""},
        {"editWithoutPairs", "edit", {{"path", "a.txt"}, {"edits", {{{"oldText", "one"}}}}}, false, ""},
        {"write", "write", {{"path", "b.txt"}, {"content", "fresh text"}}, true, "fresh text"},
        {"writeWithoutContent", "write", {{"path", "b.txt"}}, false, ""},
        {"bashWithoutCommand", "bash", {{"path", "x"}}, false, ""},
        {"readOnly", "read", {{"path", "a.txt"}}, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto request = read(lines({header(), user("u1", std::nullopt, 1, "Work"),
                                         call("a1", "u1", 2, "c1", row.tool, row.arguments)}));
        ASSERT_EQ(request.has_value(), row.observed);
        // Rows that rightly gave nothing end here, before the request is dereferenced.
        if (!request) continue;
        ASSERT_EQ(request->observations.size(), 1u);
        // A substring is enough, because changes carry more text than the new content, such as a
        // heading.
        EXPECT_NE(request->observations[0].text.find(row.contains), std::string::npos)
            << request->observations[0].text;
    }
}

// A log that cannot be trusted as a whole gives no value and no exception, so callers see all
// these cases alike.
TEST_F(PiWatchTranscriptTest, UnusableFilesGiveNothing) {
    const std::string prompt = user("u1", std::nullopt, 1, "Work");
    const std::string command = call("a1", "u1", 2, "c1", "bash", {{"command", "ls"}});
    struct Row {
        const char* name;
        std::string contents;
        // Rows that name no checkpoint get this one; only headerAfterCheckpoint sets its own, with
        // a header at second 5 against a limit of 3.
        Date through = at(59);
    };
    // In repeatedID the call reuses u1, so a parent link would be ambiguous. In cycle, u1 and a1
    // name each other as parent, and following the links without a check would never end. In
    // onlyHandoffPrompt there is activity but no prompt that counts as the owner's.
    const Row rows[] = {
        {"empty", ""},
        {"noLineFeed", header()},
        {"otherSession", lines({header(0, "other"), prompt, command})},
        {"headerAfterCheckpoint", lines({header(5), prompt, command}), at(3)},
        {"headerNotFirst", lines({prompt, header(), command})},
        {"repeatedID", lines({header(), prompt, call("u1", "u1", 2, "c1", "bash", {{"command", "ls"}})})},
        {"cycle", lines({header(), user("u1", "a1", 1, "Work"),
                         call("a1", "u1", 2, "c1", "bash", {{"command", "ls"}})})},
        {"missingParent", lines({header(), user("u1", "gone", 1, "Work"), command})},
        {"toolBeforePrompt", lines({header(), call("a0", "x", 1, "c0", "bash", {{"command", "ls"}})})},
        {"onlyHandoffPrompt",
         lines({header(), user("u1", std::nullopt, 1, std::string(CompletionHandoff::prompt)),
                call("a1", "u1", 2, "c1", "bash", {{"command", "ls"}})})},
        {"promptWithoutActivity", lines({header(), prompt})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(read(row.contents, row.through).has_value());
    }
}

// A missing or relative folder only leaves the field empty, and the request is still made. The
// space in the absolute path must be percent-encoded, as the result is a file URL.
TEST_F(PiWatchTranscriptTest, TheWorkingDirectoryNeedsAnAbsolutePath) {
    for (const auto& [cwd, expected] : std::vector<std::pair<const char*, std::optional<std::string>>>{
             {"/home/owner/my project", "file:///home/owner/my%20project"},
             {"relative/dir", std::nullopt},
             {nullptr, std::nullopt}}) {
        // The pointer is null in the last row, so a label is chosen instead.
        SCOPED_TRACE(cwd ? cwd : "absent");
        const auto request = read(lines({header(0, native, cwd), user("u1", std::nullopt, 1, "Work"),
                                         call("a1", "u1", 2, "c1", "bash", {{"command", "ls"}})}));
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->workingDirectory, expected);
    }
}

// Filler the size of a busy session between the head and the retained tail.
std::string padding(const std::string& first, std::size_t bytes, int second = 3) {
    std::string text;
    std::string parent = first;
    // Builds a chain in which each record continues the previous one, starting from first. A
    // record is a little over 1 KB, so 5 MiB takes roughly 4,900 of them, and the result may
    // exceed the requested size by part of one record.
    for (std::size_t index = 0; text.size() < bytes; ++index) {
        const std::string id = "pad" + std::to_string(index);
        text += message(id, parent, second,
                        {{"role", "assistant"},
                         {"content", {{{"type", "text"}, {"text", std::string(900, 'p')}}}}}) +
                "\n";
        parent = id;
    }
    return text;
}

TEST_F(PiWatchTranscriptTest, ALargeFileIsSampledAndSaysSo) {
    const std::string head = lines({header(), user("u1", std::nullopt, 1, "Original task")});
    const std::string middle = padding("u1", 5 * 1024 * 1024);
    // The parent of u9 names no record in the file. In a small file a missing parent makes the log
    // unusable, but in a sampled one the branch may simply leave the retained part, so r9, a9 and
    // u9 are enough and u9 supplies the owner prompt.
    const std::string tail = lines({user("u9", "pad-in-the-middle", 5, "Recent request"),
                                    call("a9", "u9", 6, "c9", "bash", {{"command", "make test"}}),
                                    result("r9", "a9", 7, "c9", true, "1 failed")});
    const auto request = read(head + middle + tail);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->ownerPrompt, "Recent request");
    // Two more than for a file read in full, which is how the request tells its reader about the
    // sampling.
    EXPECT_EQ(request->evidenceLimits.size(), 4u);
    EXPECT_EQ(observed(*request).back(),
              std::pair(Kind::commandResult, std::string("The harness reported an error.\n1 failed")));

    // The tail now holds a call whose branch ends before any prompt, so there is no owner prompt
    // to report. For a sampled file this is an error with its own text, not an empty result.
    const std::string noPrompt =
        lines({call("a9", "pad-in-the-middle", 6, "c9", "bash", {{"command", "make test"}})});
    // Written out instead of EXPECT_THROW because the message is compared as well; reaching the
    // line after the read is itself a failure.
    try {
        read(head + middle + noPrompt);
        ADD_FAILURE() << "no failure";
    } catch (const AdapterError& error) {
        EXPECT_EQ(error.description(), WatchTranscript::branchTooLargeText);
    }
    // A tail written after the checkpoint leaves nothing to follow.
    EXPECT_THROW(read(head + padding("u1", 5 * 1024 * 1024, 50), at(40)), WatchLetterRequestFailure);
}

TEST_F(PiWatchTranscriptTest, AStopEndsTheReading) {
    std::stop_source stop;
    // The stop is requested before the call, so the outcome does not depend on timing.
    stop.request_stop();
    // This log has a prompt but no activity and would otherwise give no value, so the exception
    // can only come from the stop.
    const std::string file =
        folder.write("session.jsonl", lines({header(), user("u1", std::nullopt, 1, "Work")}));
    EXPECT_THROW(WatchTranscript::letterRequest(file, session, at(59), stop.get_token()), CancellationError);
}

}  // namespace
}  // namespace glim::pi
