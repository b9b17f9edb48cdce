/*
 * Checks the readers that pull the latest output, the title, the token usage and the answers to
 * permission prompts out of a session transcript holding one JSON record per line. Most tests give
 * a reader the path of a recorded fixture or of a small file written to a temporary directory;
 * others give single lines to the per-line functions. For output, title and usage the newest line
 * that passes a raw byte test decides: if it then fails to decode, the result is empty and no
 * older line is consulted. The answer readers instead look for the records of one call ID.
 * Unusable paths and damaged lines are expected to give an empty result, not an exception.
 */
#include "GlimAdapterClaudeCode/Files/TranscriptAnswer.hpp"
#include "GlimAdapterClaudeCode/Files/TranscriptOutput.hpp"
#include "GlimAdapterClaudeCode/Files/TranscriptTitle.hpp"
#include "GlimAdapterClaudeCode/Files/TranscriptUsage.hpp"
#include "GlimAdapterClaudeCode/Watch/WatchTranscript.hpp"
#include "GlimAdapterClaudeCode/tests/ClaudeFixtures.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimTesting/PermissionsEnforced.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace glim::claude {
namespace {

using testing::fixturePath;
using testing::fixtureText;

// Differs from every timestamp in the test data, so an expected date shows whether the reader used
// the line's own time or this one.
const Date fallback{1000};

std::string assistantText(const std::string& text,
                          const std::string& timestamp = R"("2026-03-01T10:00:00Z")") {
    return R"({"message":{"role":"assistant","content":[{"type":"text","text":)" + text +
           R"(}]},"type":"assistant","timestamp":)" + timestamp + "}";
}

TEST(TranscriptOutput, TakesTheNewestAssistantTextPastToolCallsAndACutLastLine) {
    const std::optional<OutputEntry> entry =
        TranscriptOutput::latest(fixturePath("transcript-session.jsonl"), fallback);
    // ASSERT leaves the test when the optional is empty, so the dereferences below never touch a
    // missing entry.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text, "The total is rounded to one decimal place\nin `total`; it should use two.");
    // The quarter second must survive parsing, and the value must come from the line, not from the
    // fallback.
    EXPECT_EQ(entry->timestamp, *ISO8601::parse("2026-03-01T09:30:09.250Z"));
    EXPECT_EQ(entry->kind, OutputEntry::Kind::assistant);
    EXPECT_TRUE(entry->isFinal);
    EXPECT_EQ(entry->sequence, 0);
    EXPECT_FALSE(entry->streamID);
    EXPECT_FALSE(entry->toolName);
}

TEST(TranscriptOutput, FilesThatGiveNoLatestOutput) {
    // The owner spoke last; older assistant text is not consulted.
    EXPECT_FALSE(TranscriptOutput::latest(fixturePath("transcript-owner-last.jsonl"), fallback));
    // Written with spaces after the colons: no line passes the byte tests.
    EXPECT_FALSE(TranscriptOutput::latest(fixturePath("transcript-spaced.jsonl"), fallback));
    // The newest candidate's content is text rather than blocks, so it does not decode.
    EXPECT_FALSE(TranscriptOutput::latest(fixturePath("transcript-mistyped.jsonl"), fallback));
    // An empty path and a missing file give the same empty result as a file without a usable line,
    // so a caller cannot tell these apart from the return value.
    EXPECT_FALSE(TranscriptOutput::latest("", fallback));
    EXPECT_FALSE(TranscriptOutput::latest(fixturePath("missing.jsonl"), fallback));
    EXPECT_FALSE(TranscriptOutput::latest(fixturePath("subagents-root"), fallback));
}

TEST(TranscriptOutput, CandidateLines) {
    struct Case {
        const char* line;
        bool candidate;
    };
    // The test runs on raw bytes before any JSON parsing. An assistant line needs a text block, so
    // a lone tool_use does not pass; a user line passes unless it carries a tool_result or is
    // marked isMeta. One space after a colon is enough to fail, as in the sixth case.
    const Case cases[] = {
        {R"({"type":"assistant","message":{"content":[{"type":"text","text":"hi"}]}})", true},
        {R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Bash"}]}})", false},
        {R"({"type":"user","message":{"content":"fix it"}})", true},
        {R"({"type":"user","message":{"content":[{"type":"tool_result","content":"ok"}]}})", false},
        {R"({"type":"user","isMeta":true,"message":{"content":"<command-name>"}})", false},
        {R"({"type": "assistant","message":{"content":[{"type": "text","text":"hi"}]}})", false},
        // Quoted words inside a string value are escaped in the raw line.
        {R"({"type":"summary","summary":"said \"type\":\"user\" once"})", false},
        {R"({"type":"ai-title","aiTitle":"x"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TranscriptOutput::isCandidate(c.line), c.candidate);
    }
    // The word must stand directly between quotes: "assistant" as a whole JSON string matches,
    // while the same word inside a longer sentence does not.
    EXPECT_TRUE(TranscriptOutput::mentionsAssistant(R"({"role":"assistant"})"));
    EXPECT_FALSE(TranscriptOutput::mentionsAssistant(R"({"text":"the assistant said"})"));
}

TEST(TranscriptOutput, EntryOfOneLine) {
    // Longer than OutputEntry::maximumLength, so the case using it must come back as 2000
    // characters plus an ellipsis.
    const std::string longText(2500, 'w');
    struct Case {
        std::string line;
        std::optional<std::string> text;
        Date date;
    };
    const Date stamped = *ISO8601::parse("2026-03-01T10:00:00Z");
    // A null, absent or unparsable timestamp falls back to the given date, but a numeric one
    // rejects the whole line. Blocks behave alike: one without text is skipped, so "a", a
    // tool_use, an empty text block and "b" join to "a\nb", whereas a text of 7 rejects the line.
    // Text that is empty after trimming, or holds just a control character, gives no entry. The
    // date in a row without text is never compared.
    const Case cases[] = {
        {assistantText(R"("  two\n")"), "two", stamped},
        {assistantText(R"("no date")", "null"), "no date", fallback},
        {assistantText(R"("bad date")", R"("yesterday")"), "bad date", fallback},
        {assistantText(R"("number date")", "5"), std::nullopt, fallback},
        {assistantText(R"(" \n\t ")"), std::nullopt, fallback},
        {assistantText(R"("\u0007")"), std::nullopt, fallback},
        {assistantText("\"" + longText + "\""), std::string(2000, 'w') + "\u2026", stamped},
        {R"({"type":"assistant","message":{"content":[{"type":"text","text":"a"},{"type":"tool_use"},{"type":"text"},{"type":"text","text":"b"}]}})",
         "a\nb", fallback},
        {R"({"type":"assistant","message":{"content":"plain"}})", std::nullopt, fallback},
        {R"({"type":"assistant","message":{}})", std::nullopt, fallback},
        {R"({"type":"assistant"})", std::nullopt, fallback},
        {R"({"type":"user","message":{"content":[{"type":"text","text":"mine"}]}})", std::nullopt, fallback},
        {R"({"type":"assistant","message":{"content":[{"type":"text","text":7}]}})", std::nullopt, fallback},
        {R"({"type":"assistant","message":{"content":[{"type":"text","text":"cut)", std::nullopt, fallback},
        {"[]", std::nullopt, fallback},
    };
    for (const Case& c : cases) {
        // Cut to 120 characters so that a failure in the 2500-character case does not flood the
        // log.
        SCOPED_TRACE(c.line.substr(0, 120));
        const std::optional<OutputEntry> entry =
            TranscriptOutput::entry(c.line, fallback, OutputEntry::maximumLength);
        // Comparing presence first makes both dereferences below valid: past this line and the
        // check after it, entry and c.text both hold a value.
        ASSERT_EQ(entry.has_value(), c.text.has_value());
        if (!entry) continue;
        EXPECT_EQ(entry->text, *c.text);
        EXPECT_EQ(entry->timestamp, c.date);
    }
    // The limit counts the kept text and not the ellipsis, so a limit of 3 turns "abcdef" into
    // "abc" followed by the ellipsis.
    EXPECT_EQ(TranscriptOutput::entry(assistantText(R"("abcdef")"), fallback, 3)->text, "abc\u2026");
}

TEST(TranscriptTitle, TakesTheNewestTitleLineTrimmed) {
    EXPECT_EQ(TranscriptTitle::title(fixturePath("transcript-session.jsonl")), "Checkout rounding bug");
    // The newest title line holds a number: no title, though an older one exists.
    EXPECT_EQ(TranscriptTitle::title(fixturePath("transcript-mistyped.jsonl")), std::nullopt);
    EXPECT_EQ(TranscriptTitle::title(""), std::nullopt);
}

TEST(TranscriptTitle, NewestTitleLineDecides) {
    glim::testing::TemporaryDirectory directory{"glim-claude-title"};
    // A valid title placed before each case's line. Getting "Older" back means the reader passed
    // over the newer line; getting nothing means the newer line stopped the search.
    const std::string older = R"({"type":"ai-title","aiTitle":"Older"})";
    struct Case {
        const char* newest;
        std::optional<std::string> title;
    };
    // The quoted word ai-title anywhere in the raw line makes it the deciding line, even as the
    // value of another key, and decoding then rejects it for its type. In the last case the quotes
    // are escaped, so the bytes read \"ai-title\" and the closing quote follows a backslash; the
    // line does not match and the older title is returned.
    const Case cases[] = {
        {R"({"type":"ai-title","aiTitle":"Newer"})", "Newer"},
        {R"({"type":"ai-title"})", std::nullopt},
        {R"({"type":"ai-title","aiTitle":" \n "})", std::nullopt},
        {R"({"type":"ai-title","aiTitle":null})", std::nullopt},
        {R"({"aiTitle":"no type","note":"ai-title"})", std::nullopt},
        {R"({"type":"summary","summary":"ai-title","aiTitle":"Wrong kind","k":"ai-title"})", std::nullopt},
        {R"({"type":"user","message":{"content":"the \"ai-title\" line"}})", "Older"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newest);
        const std::string path = directory.write("t.jsonl", older + "\n" + c.newest + "\n");
        EXPECT_EQ(TranscriptTitle::title(path), c.title);
    }
}

TEST(TranscriptUsage, ReadsTheNewestAssistantUsage) {
    const std::optional<SessionTelemetry> telemetry =
        TranscriptUsage::telemetry(fixturePath("transcript-session.jsonl"), fallback);
    ASSERT_TRUE(telemetry);
    // The context is 6 input + 120 cache write + 17113 cache read = 17239 tokens; the 95 output
    // and 31 reasoning tokens are not part of it. Input counting is marked as excluding the cache,
    // which is why the cache figures are added on top.
    const SessionTelemetry expected{
        .model = "claude-sonnet-4-5-20250929",
        .contextUsed = 6 + 120 + 17113,
        .latest =
            TokenUsage{.input = 6, .output = 95, .cacheRead = 17113, .cacheWrite = 120, .reasoning = 31},
        .inputCounting = InputCounting::excludesCache,
        .reportedAt = *ISO8601::parse("2026-03-01T09:30:09.250Z"),
        .provenance = TelemetryProvenance::derived,
    };
    // Compares the whole struct, so a field not named above must still hold its default; a reader
    // that starts to fill another field fails here.
    EXPECT_EQ(*telemetry, expected);
    // A fractional token count on the newest usage line does not decode.
    EXPECT_FALSE(TranscriptUsage::telemetry(fixturePath("transcript-mistyped.jsonl"), fallback));
}

TEST(TranscriptUsage, NewestUsageLineDecides) {
    glim::testing::TemporaryDirectory directory{"glim-claude-usage-lines"};
    // Complete and decodable, so a reader that went on past a bad newer line would return model
    // "m" with one token each way and fail the empty cases below.
    const std::string older =
        R"({"type":"assistant","message":{"model":"m","usage":{"input_tokens":1,"output_tokens":1}},"timestamp":"2026-03-01T10:00:00Z"})";
    struct Case {
        const char* newest;
        std::optional<SessionTelemetry> telemetry;
    };
    // With only output_tokens the context stays unset instead of becoming 0. A whole number
    // written as 3.0 counts as 3, while a numeric string or -0.5 rejects the record. The largest
    // 64-bit value plus 5 stays at 9223372036854775807 and does not wrap to a negative number. A
    // user line, or a note whose value is the word usage, still ends the search with nothing.
    const Case cases[] = {
        {R"({"type":"assistant","message":{"usage":{"output_tokens":9,"output_tokens_details":{}}}})",
         SessionTelemetry{.latest = TokenUsage{.output = 9},
                          .inputCounting = InputCounting::excludesCache,
                          .reportedAt = fallback,
                          .provenance = TelemetryProvenance::derived}},
        {R"({"type":"assistant","message":{"usage":{"cache_read_input_tokens":3.0}},"timestamp":"soon"})",
         SessionTelemetry{.contextUsed = 3,
                          .latest = TokenUsage{.cacheRead = 3},
                          .inputCounting = InputCounting::excludesCache,
                          .reportedAt = fallback,
                          .provenance = TelemetryProvenance::derived}},
        {R"({"type":"assistant","message":{"usage":{"input_tokens":9223372036854775807,"cache_read_input_tokens":5}}})",
         SessionTelemetry{.contextUsed = 9223372036854775807,
                          .latest = TokenUsage{.input = 9223372036854775807, .cacheRead = 5},
                          .inputCounting = InputCounting::excludesCache,
                          .reportedAt = fallback,
                          .provenance = TelemetryProvenance::derived}},
        {R"({"type":"user","toolUseResult":{"usage":{"input_tokens":1}}})", std::nullopt},
        {R"({"type":"assistant","message":{"model":"m"},"note":"usage"})", std::nullopt},
        {R"({"type":"assistant","message":{"usage":{"input_tokens":"1"}}})", std::nullopt},
        {R"({"type":"assistant","message":{"usage":{"input_tokens":1,"output_tokens_details":{"thinking_tokens":-0.5}}}})",
         std::nullopt},
        {R"({"type":"assistant","message":{"usage":[]}})", std::nullopt},
        {R"({"type":"assistant","message":{"usage":{"input_tok)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newest);
        // The case's line goes last because the newest record is the one nearest the end of the
        // file; with the order swapped the older line would decide.
        const std::string path = directory.write("t.jsonl", older + "\n" + c.newest + "\n");
        EXPECT_EQ(TranscriptUsage::telemetry(path, fallback), c.telemetry);
    }
}

// GoogleTest builds a new fixture object for each test, so no test sees files left in the
// directory by another.
class TranscriptFilesTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory directory{"glim-claude-transcripts"};
};

TEST_F(TranscriptFilesTest, ASymbolicLinkAsTheFinalComponentIsRefused) {
    const std::string link = directory.path("link.jsonl");
    // The target is a transcript that reads well when opened directly, so an empty result here can
    // only come from the link itself.
    std::filesystem::create_symlink(fixturePath("transcript-session.jsonl"), link);
    EXPECT_FALSE(TranscriptOutput::latest(link, fallback));
    EXPECT_FALSE(TranscriptTitle::title(link));
    EXPECT_FALSE(TranscriptUsage::telemetry(link, fallback));
    // A link higher up the path is an ordinary folder on the way.
    std::filesystem::create_directory_symlink(std::filesystem::path(fixturePath("")).parent_path(),
                                              directory.path("fixtures"));
    EXPECT_TRUE(TranscriptTitle::title(directory.path("fixtures/transcript-session.jsonl")));
}

TEST_F(TranscriptFilesTest, NonRegularFilesAreRefusedWithoutBlocking) {
    const std::string fifo = directory.path("fifo.jsonl");
    // No process writes to this pipe. A plain blocking open for reading would wait for a writer
    // forever, so a reader that lost its protection would hang this test and not merely fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(TranscriptOutput::latest(fifo, fallback));
    // A device that never reaches its end: a reader that took it for an ordinary file could go on
    // reading without finding a line break.
    EXPECT_FALSE(TranscriptTitle::title("/dev/zero"));
}

TEST_F(TranscriptFilesTest, AnUnreadableTranscriptGivesNothing) {
    const glim::testing::PermissionsEnforced enforced;
    const std::string path = directory.write("t.jsonl", fixtureText("transcript-session.jsonl"));
    // Mode 0 stops an ordinary user from opening the file, but root can still read it, so the
    // expectation below holds only where permission bits are enforced for the running process.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_FALSE(TranscriptTitle::title(path));
}

TEST_F(TranscriptFilesTest, AHugeTranscriptIsReadOnlyAtItsTail) {
    const std::string path = directory.path("huge.jsonl");
    {
        // The inner block closes the stream before any reader opens the path; otherwise the last
        // lines could still sit in the stream's buffer and the recent text would be missing.
        std::ofstream out(path, std::ios::binary);
        // The only title and usage lines lie at the start, far outside the scan budget.
        out << R"({"type":"ai-title","aiTitle":"Too far back"})" << '\n'
            << R"({"type":"assistant","message":{"content":[{"type":"text","text":"too far back"}],"usage":{"input_tokens":1}}})"
            << '\n';
        // A tool result is no output candidate and carries neither a title nor usage, so these
        // lines add distance without deciding anything. Each is 490 bytes with its line break,
        // which takes about 17,000 of them to pass 8 MiB.
        const std::string filler =
            R"({"type":"user","message":{"role":"user","content":[{"type":"tool_result","content":")" +
            std::string(400, 'x') + R"("}]}})" + "\n";
        for (std::size_t written = 0; written < (std::size_t{8} << 20); written += filler.size())
            out << filler;
        out << assistantText(R"("recent words")") << '\n';
    }
    EXPECT_EQ(TranscriptOutput::latest(path, fallback)->text, "recent words");
    // Both records exist and would decode, so the empty results show that the search gave up
    // before reaching the start of the file. A title or usage that far back counts as absent.
    EXPECT_FALSE(TranscriptTitle::title(path));
    EXPECT_FALSE(TranscriptUsage::telemetry(path, fallback));
}

// A transcript Claude Code 2.1.358 wrote while its model asked for Bash, Read, Edit, Write and a
// Bash call that fails. Beside the records of the older release it holds record types no reader
// knows ("api-request-route", "call-started"), which each reader must step over.
TEST(TranscriptReadersOfANewerRelease, StepOverTheRecordsTheyDoNotKnow) {
    const std::string transcript = fixturePath("transcripts/real-2.1.358/tools-session.jsonl");
    // Collects the record types first to prove that the fixture really contains the unknown ones.
    // If it were replaced by a recording without them, the checks below would pass without testing
    // anything.
    std::set<std::string> types;
    std::istringstream lines(fixtureText("transcripts/real-2.1.358/tools-session.jsonl"));
    // The parse throws on a malformed line, so every line of this fixture must be a complete JSON
    // object; a missing type is recorded as an empty string.
    for (std::string line; std::getline(lines, line);)
        types.insert(nlohmann::json::parse(line).value("type", ""));
    EXPECT_TRUE(types.contains("api-request-route") && types.contains("call-started"))
        << "not the newer shape";

    const std::optional<OutputEntry> output = TranscriptOutput::latest(transcript, fallback);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->text, "Done.");
    const std::optional<SessionTelemetry> telemetry = TranscriptUsage::telemetry(transcript, fallback);
    ASSERT_TRUE(telemetry);
    EXPECT_EQ(telemetry->model, "claude-opus-5-6");
    // This recording yields no title, and the unknown records must not be mistaken for one.
    EXPECT_EQ(TranscriptTitle::title(transcript), std::nullopt);

    const SessionID session{HarnessID{"claude-code"}, "ea225fae-aec8-43dc-aed3-990258a41feb"};
    const std::optional<WatchLetterRequest> request =
        WatchTranscript::letterRequest(transcript, session, *ISO8601::parse("2027-01-02T00:00:00Z"), {});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->ownerPrompt, "Tidy the notes.");
    // Each observation's kind and first line.
    const std::vector<std::string> expected = {
        "command printf 'alpha\\nbeta\\n' > notes.txt",
        "commandResult The harness reported success.",
        "change Edit requested",
        "changeResult The harness supplied a result without an explicit status.",
        "change Write requested",
        "changeResult The harness supplied a result without an explicit status.",
        "command ls missing-folder",
        "commandResult The harness reported an error.",
    };
    // Reduces each observation to its kind and the text before the first line break; without a
    // break, find returns npos and the whole text is kept. The printf command stays whole because
    // its \n is a backslash and a letter, not a real break. The comparison is ordered, and the
    // Read call has no entry in it.
    std::vector<std::string> observed;
    for (const auto& observation : request->observations)
        observed.push_back(std::string(toString(observation.kind)) + " " +
                           observation.text.substr(0, observation.text.find('\n')));
    EXPECT_EQ(observed, expected);
}

}  // namespace
}  // namespace glim::claude

namespace glim::claude {
namespace {

// Lines the pinned Claude Code wrote: its own prompt refused (the declined call, the rejected
// result, the interruption after it), a call granted there, and a refusal by our hook.
TEST(TranscriptAnswer, TellsTheOwnersAnswersInClaudeCodesPromptFromEveryOtherLine) {
    using Kind = TranscriptAnswer::Answer::Kind;
    std::istringstream lines(testing::fixtureText("transcripts/real-2.1.358/terminal-answers.jsonl"));
    std::vector<std::optional<TranscriptAnswer::Answer>> read;
    for (std::string line; std::getline(lines, line);) read.push_back(TranscriptAnswer::of(line));
    // One entry per line, in file order. A single refusal is recorded twice, as the declined call
    // and as its rejected result, so both give the same answer. The interruption names no answer,
    // and neither does the hook's refusal, since it was not given in the prompt.
    const std::vector<std::optional<TranscriptAnswer::Answer>> expected = {
        TranscriptAnswer::Answer{Kind::refused, "toolu_test_1"},
        TranscriptAnswer::Answer{Kind::refused, "toolu_test_1"},
        std::nullopt,
        TranscriptAnswer::Answer{Kind::started, "toolu_test_1"},
        std::nullopt,
    };
    EXPECT_EQ(read, expected);
    // Each line resembles an answer but lacks a usable call: an empty or missing ID, a number in
    // place of the call object, a denial without a result block, a line cut short, and an array at
    // the top level.
    for (const char* odd :
         {R"({"type":"declined-call","call":{"id":""}})", R"({"type":"declined-call","call":7})",
          R"({"type":"call-started"})", R"({"type":"user","toolDenialKind":"user-rejected"})",
          R"({"type":"declined-call")", "[1,2]"})
        EXPECT_EQ(TranscriptAnswer::of(odd), std::nullopt) << odd;
}

// Questions answered and refused in Claude Code's prompt, and a call refused there with an
// instruction, after which the turn goes on.
TEST(TranscriptAnswer, TellsAQuestionsAnswersAndRefusalsAndOnlyAnInstructionlessRefusalStopsTheTurn) {
    using Kind = TranscriptAnswer::Answer::Kind;
    const std::vector<std::pair<const char*, const char*>> files = {
        {"transcripts/real-2.1.358/terminal-questions.jsonl", "questions"},
        {"transcripts/real-2.1.358/terminal-answers.jsonl", "calls"}};
    std::vector<std::optional<TranscriptAnswer::Answer>> read;
    std::vector<bool> stops;
    for (const auto& [file, what] : files) {
        std::istringstream lines(testing::fixtureText(file));
        for (std::string line; std::getline(lines, line);) {
            // Answers are gathered from the questions file alone, because the test above already
            // covers the calls file; the interruption check runs over both.
            if (std::string_view(what) == "questions") read.push_back(TranscriptAnswer::of(line));
            stops.push_back(TranscriptAnswer::interruptsTurn(line));
        }
    }
    const std::vector<std::optional<TranscriptAnswer::Answer>> expected = {
        TranscriptAnswer::Answer{Kind::refused, "toolu_test_2"},
        std::nullopt,
        TranscriptAnswer::Answer{Kind::started, "toolu_test_2"},
        TranscriptAnswer::Answer{Kind::refused, "toolu_test_2"},
    };
    EXPECT_EQ(read, expected);
    // The first four flags belong to the questions file and the other five to the calls file. The
    // two true entries are the second line of the former and the third of the latter. The fourth
    // question line is a refusal with an instruction: it reads as refused above, yet its flag is
    // false.
    EXPECT_EQ(stops, (std::vector<bool>{false, true, false, false, false, false, true, false, false}));
    // The marker counts only as the complete text of a text block in a user record. The same words
    // from the assistant, with more text after them, as plain string content or in a line cut
    // short do not stop the turn.
    for (
        const char* odd : {
            R"({"type":"assistant","message":{"content":[{"type":"text","text":"[Request interrupted by user for tool use]"}]}})",
            R"({"type":"user","message":{"content":[{"type":"text","text":"[Request interrupted by user for tool use] and more"}]}})",
            R"({"type":"user","message":{"content":"[Request interrupted by user for tool use]"}})",
            R"({"type":"user","message":{"content":[{"type":"text","text":"[Request interrupted by user for tool use]"})",
        })
        EXPECT_FALSE(TranscriptAnswer::interruptsTurn(odd)) << odd;
    // An answered question needs a user record, an answers object and a result that is not an
    // error; each line breaks one of these.
    for (
        const char* odd : {
            R"({"type":"user","toolUseResult":{"answers":{}},"message":{"content":[{"type":"tool_result","is_error":true,"tool_use_id":"toolu_1"}]}})",
            R"({"type":"user","toolUseResult":{"answers":"Redis"},"message":{"content":[{"type":"tool_result","tool_use_id":"toolu_1"}]}})",
            R"({"type":"assistant","toolUseResult":{"answers":{}},"message":{"content":[{"type":"tool_result","tool_use_id":"toolu_1"}]}})",
        })
        EXPECT_EQ(TranscriptAnswer::of(odd), std::nullopt) << odd;
}

TEST(TranscriptAnswer, TheNewestAnswerIsTheOneOfTheCallAsked) {
    using Kind = TranscriptAnswer::Answer::Kind;
    glim::testing::TemporaryDirectory folder{"glim-answer"};
    const std::string transcript = folder.path("t.jsonl");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(transcript) << testing::fixtureText("transcripts/real-2.1.358/terminal-answers.jsonl");
    // The file ends with the hook's refusal, which is no answer, so the search steps back over it
    // to the start on the fourth line. The two refusals of the same call are older and lose to it.
    EXPECT_EQ(TranscriptAnswer::newest(transcript, "toolu_test_1"),
              (TranscriptAnswer::Answer{Kind::started, "toolu_test_1"}));
    EXPECT_EQ(TranscriptAnswer::newest(transcript, "toolu_other"), std::nullopt);
    EXPECT_EQ(TranscriptAnswer::newest(folder.path("missing.jsonl"), "toolu_test_1"), std::nullopt);
}

// The lines of a transcript Claude Code wrote as the owner answered in its prompt.
std::vector<std::string> terminalLines(const std::string& file) {
    std::vector<std::string> read;
    std::istringstream text(testing::fixtureText("transcripts/real-2.1.358/" + file));
    for (std::string line; std::getline(text, line);) read.push_back(line);
    return read;
}

// Truncating matters because the tests below reuse one path for every row; appended lines would
// let an earlier row's records answer for a later one. The line break dropped by getline is put
// back here.
void writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream file(path, std::ios::trunc);
    for (const std::string& line : lines) file << line << "\n";
}

// What a call's answer was is read back no further than its own result or its tool use: a denial by
// this program's hook is told from a refusal in the prompt, a call that ran was granted, and one with
// no answer yet holds neither.
TEST(TranscriptAnswer, WhatATranscriptRecordsOfACallsAnswer) {
    using Kind = TranscriptAnswer::Answer::Kind;
    using Recorded = TranscriptAnswer::Recorded;
    const std::vector<std::string> calls = terminalLines("terminal-answers.jsonl");
    const std::vector<std::string> questions = terminalLines("terminal-questions.jsonl");
    // Marks where the call begins. It has the same ID as the hook's denial in calls[4], so a
    // search that ran past it would pick up that older denial.
    const std::string use =
        R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"toolu_test_1","name":"Bash"}]}})";
    const std::string ran =
        R"({"type":"user","message":{"content":[{"type":"tool_result","content":"done","tool_use_id":"toolu_test_1"}]}})";
    struct Case {
        const char* what;
        std::vector<std::string> transcript;
        const char* callID;
        Recorded recorded;
    };
    // Reading backwards, the "ran" row meets its own result first and reports a start despite the
    // denial before it. The "no answer yet" row meets the tool use first and stops, leaving both
    // fields empty. Without that stop it would report the denial from calls[4].
    const std::vector<Case> cases = {
        {"denied from here", {calls[4]}, "toolu_test_1", {.hookDenial = "Denied from the approval queue."}},
        {"refused in the prompt",
         {calls[0], calls[1]},
         "toolu_test_1",
         {.answer = {{Kind::refused, "toolu_test_1"}}}},
        {"a question answered",
         {questions[2]},
         "toolu_test_2",
         {.answer = {{Kind::started, "toolu_test_2"}}}},
        {"ran", {calls[4], use, ran}, "toolu_test_1", {.answer = {{Kind::started, "toolu_test_1"}}}},
        {"no answer yet", {calls[4], use}, "toolu_test_1", {}},
        {"another call", {calls[4]}, "toolu_other", {}},
    };
    glim::testing::TemporaryDirectory folder{"glim-recorded"};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string transcript = folder.path("t.jsonl");
        writeLines(transcript, row.transcript);
        EXPECT_EQ(TranscriptAnswer::recorded(transcript, row.callID), row.recorded);
    }
}

// Whether a refusal stopped the turn is read from the owner's line after it: the interruption, or
// an instruction or nothing yet; a call whose newest record is a start or another call's refusal is
// no refusal of this call.
TEST(TranscriptAnswer, ARefusalStoppedTheTurnWhenTheOwnersNextLineIsTheInterruption) {
    const std::vector<std::string> calls = terminalLines("terminal-answers.jsonl");
    const std::vector<std::string> questions = terminalLines("terminal-questions.jsonl");
    struct Case {
        const char* what;
        std::vector<std::string> transcript;
        const char* callID;
        bool stopped;
    };
    // The interruption lines are calls[2] and questions[1]. Leaving calls[2] out turns the first
    // row's true into false, and adding the start in calls[3] does the same, because the newest
    // record of the call is then no longer a refusal.
    const std::vector<Case> cases = {
        {"a call refused, then the interruption", {calls[0], calls[1], calls[2]}, "toolu_test_1", true},
        {"a call refused, nothing after it yet", {calls[0], calls[1]}, "toolu_test_1", false},
        {"a question refused, then the interruption", {questions[0], questions[1]}, "toolu_test_2", true},
        {"a question refused with an instruction", {questions[3]}, "toolu_test_2", false},
        {"a question answered", {questions[0], questions[1], questions[2]}, "toolu_test_2", false},
        {"another call's refusal", {calls[0], calls[1], calls[2]}, "toolu_other", false},
        {"the call began after all", {calls[0], calls[1], calls[2], calls[3]}, "toolu_test_1", false},
    };
    glim::testing::TemporaryDirectory folder{"glim-stopped"};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string transcript = folder.path("t.jsonl");
        writeLines(transcript, row.transcript);
        EXPECT_EQ(TranscriptAnswer::stoppedTurn(transcript, row.callID), row.stopped);
    }
    // A missing file gives false, the same value as a refusal that let the turn go on, so false
    // alone does not prove that the transcript was read.
    EXPECT_FALSE(TranscriptAnswer::stoppedTurn(folder.path("missing.jsonl"), "toolu_test_1"));
}

}  // namespace
}  // namespace glim::claude
