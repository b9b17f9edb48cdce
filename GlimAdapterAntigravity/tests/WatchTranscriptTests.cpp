/*
 * Tests WatchTranscript::read, which condenses a transcript into the owner's request, the commands
 * and changes that followed with their results, and the limits of that evidence. Small builders
 * write one JSON line per record, readText() puts them in a temporary transcript and reads it, and
 * summarised() reduces the observations to what the tests compare. The cases cover pairing results
 * with calls, transcripts with nothing to report, one beyond the read limit, and cancellation.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GlimAdapterAntigravity/Transcripts/WatchTranscript.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::agy {
namespace {

using Kind = WatchLetterRequest::Observation::Kind;

const SessionID session{HarnessID{"antigravity"}, "c"};
// Work recorded after this time belongs to a later turn and is left out.
const Date completed = ISO8601::parse("2026-06-01T12:00:00Z").value();

// Just the text inside the USER_REQUEST tags counts as the owner's words; "Context" stands for
// what surrounds it. The \n in the raw string is a JSON escape, so the record stays on one line.
std::string input(const std::string& request, const std::string& at = "2026-06-01T10:00:00Z") {
    return fmt::format(
               R"({{"type":"USER_INPUT","source":"USER_EXPLICIT","created_at":"{}","content":"Context\n<USER_REQUEST>\n{}\n</USER_REQUEST>"}})",
               at, request) +
           "\n";
}

// `step` carries its own trailing comma, so an empty string leaves the step index out and the line
// is still valid JSON.
std::string planner(const std::string& calls, const std::string& step = R"("step_index":4,)",
                    const std::string& at = "2026-06-01T10:01:00Z") {
    return fmt::format(R"({{"type":"PLANNER_RESPONSE",{}"created_at":"{}","tool_calls":[{}]}})", step, at,
                       calls) +
           "\n";
}

// `extra` has to begin with a comma, as it follows the last fixed field.
std::string result(const std::string& status, const std::string& extra = "") {
    return fmt::format(R"({{"type":"GENERIC","status":"{}","created_at":"2026-06-01T10:02:00Z"{}}})", status,
                       extra) +
           "\n";
}

struct Summary {
    Kind kind;
    std::string text;
    std::optional<std::string> callID;
    bool operator==(const Summary&) const = default;
};

std::vector<Summary> summarised(const WatchLetterRequest& request) {
    std::vector<Summary> out;
    for (const auto& observation : request.observations)
        out.push_back(
            {observation.kind, observation.text.substr(0, observation.text.find('\n')), observation.callID});
    return out;
}

std::optional<WatchLetterRequest> readText(const std::string& text) {
    glim::testing::TemporaryDirectory directory{"glim-agy-watch"};
    return WatchTranscript::read(directory.write("transcript_full.jsonl", text), session, completed, {});
}

TEST(AntigravityWatchTranscript, RecordsCommandsAndChangesWithTheirResultsInOrder) {
    // Results carry no call ID and are matched in order: the three go to calls 0, 1 and 2 of step
    // 4. The read_file call yields no observation but still uses up the second result; otherwise
    // "disk full" would be laid to the wrong call. The last planner record is dated 13:00, after
    // completion, so its command must not appear.
    const std::optional<WatchLetterRequest> request = readText(
        input("Fix the build") +
        planner(
            R"({"name":"run_command","args":{"CommandLine":"make"}},{"name":"read_file","args":{"Path":"/a"}},)"
            R"({"name":"write_file","args":{"Path":"/src/a.c","Content":"int x;"}})") +
        result("DONE", R"(,"content":"Created At: now\nbuilt")") + result("DONE") +
        result("ERROR", R"(,"error":"  disk full \n")") + input("Also the docs") +
        planner(
            R"({"name":"edit_file","args":{"Path":"/d.md","Edits":[{"Target":"a","Replacement":"b"},{"Target":"c"}]}})",
            "") +
        planner(R"({"name":"run_command","args":{"CommandLine":"rm -rf /"}})", R"("step_index":9,)",
                "2026-06-01T13:00:00Z"));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->ownerPrompt, "Fix the build");
    EXPECT_EQ(
        summarised(*request),
        (std::vector<Summary>{{Kind::command, "make", "4.0"},
                              {Kind::change, "Requested write_file on /src/a.c", "4.2"},
                              {Kind::commandResult, "Antigravity reported the call finished.", "4.0"},
                              {Kind::changeResult, "Antigravity reported the call failed: disk full", "4.2"},
                              {Kind::prompt, "Also the docs", std::nullopt},
                              {Kind::change, "Requested edit_file on /d.md", "call-5.0"}}));
    // The "Created At" line that heads the result's content is dropped and the output after it is
    // kept.
    EXPECT_EQ(request->observations[2].text, "Antigravity reported the call finished.\nbuilt");
    // The second edit has a target but no replacement, so it gets no "With" part.
    EXPECT_EQ(request->observations[5].text,
              "Requested edit_file on /d.md\nReplace:\na\nWith:\nb\nReplace:\nc");
    EXPECT_EQ(request->observations[5].location, (WatchLetter::Location{.path = "/d.md"}));
    // Two limits are stated for an ordinary transcript; one cut at the read limit adds a third.
    EXPECT_EQ(request->evidenceLimits.size(), 2u);
}

TEST(AntigravityWatchTranscript, NothingWithoutAnOwnerRequestOrWork) {
    // "hi" has no request tags, so the command after it has no owner's request to belong to.
    EXPECT_FALSE(readText(
        R"({"type":"USER_INPUT","source":"USER_EXPLICIT","created_at":"2026-06-01T10:00:00Z","content":"hi"})"
        "\n" +
        planner(R"({"name":"run_command","args":{"CommandLine":"ls"}})")));
    // A request followed by reading and searching alone leaves no command or change to report.
    EXPECT_FALSE(readText(input("Look around") + planner(R"({"name":"read_file"},{"name":"search_web"})") +
                          result("DONE") + result("DONE")));
    // A target and replacement given directly, without an Edits list, read the same as a list of
    // one.
    const std::optional<WatchLetterRequest> direct =
        readText(input("Edit") +
                 planner(R"({"name":"edit_file","args":{"Path":"/x","Target":"t","Replacement":"r"}})"));
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->observations[0].text, "Requested edit_file on /x\nReplace:\nt\nWith:\nr");
}

TEST(AntigravityWatchTranscript, ALargeTranscriptKeepsItsOpeningAndRecentWorkWithAGap) {
    std::string text = input("Big job") + planner(R"({"name":"run_command","args":{"CommandLine":"first"}})");
    // A planner record without tool calls adds no observation, so it makes the file longer and
    // nothing else.
    const std::string filler =
        R"({"type":"PLANNER_RESPONSE","created_at":"2026-06-01T10:01:30Z","content":"thinking it over"})"
        "\n";
    while (text.size() < 5'000'000) text += filler;
    // The DONE belongs to "first", but it lies beyond the gap, where order no longer tells which
    // call a result answers. It is dropped instead of being guessed at, while ERROR, which follows
    // "last" directly, is paired with it.
    text += result("DONE") +
            planner(R"({"name":"run_command","args":{"CommandLine":"last"}})", R"("step_index":8,)") +
            result("ERROR");
    const std::optional<WatchLetterRequest> request = readText(text);
    ASSERT_TRUE(request.has_value());
    ASSERT_EQ(request->evidenceLimits.size(), 3u);
    // rfind from position 0 is a test that the text starts with this sentence.
    EXPECT_EQ(request->evidenceLimits[2].rfind("The transcript exceeded the read limit.", 0), 0u);
    EXPECT_EQ(summarised(*request),
              (std::vector<Summary>{{Kind::command, "first", "4.0"},
                                    {Kind::command, "last", "8.0"},
                                    {Kind::commandResult, "Antigravity reported the call failed.", "8.0"}}));

    // More than 600,000 bytes come before the request, and the run of spaces takes the file past
    // the read limit.
    std::string late = filler;
    while (late.size() < 600'000) late += filler;
    EXPECT_FALSE(readText(late + input("Too late") +
                          planner(R"({"name":"run_command","args":{"CommandLine":"x"}})") +
                          std::string(5'000'000, ' ') + "\n"))
        << "the owner's request must lie in the opening part";
}

TEST(AntigravityWatchTranscript, StopsWhenCancelled) {
    glim::testing::TemporaryDirectory directory{"glim-agy-watch"};
    const std::string path = directory.write("t.jsonl", input("x"));
    std::stop_source stop;
    stop.request_stop();
    // Cancellation throws, so a caller can tell it from a transcript that has nothing to report.
    EXPECT_THROW(WatchTranscript::read(path, session, completed, stop.get_token()), CancellationError);
    EXPECT_FALSE(WatchTranscript::read(directory.write("t.txt", input("x")), session, completed, {}));
}

}  // namespace
}  // namespace glim::agy
