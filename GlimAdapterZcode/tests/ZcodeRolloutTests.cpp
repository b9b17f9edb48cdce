/*
 * Checks how one line of a rollout file becomes a reading, and how the newest usable reading is
 * found in a session's file. The table test calls the static parser directly. The fixture tests
 * write files into a temporary folder and ask a rollout opened on that folder for a session's
 * latest reading. Both use one fixed date as the current time, so a record without a usable
 * completion date has a predictable one.
 */
#include "GlimAdapterZcode/Rollout/ZcodeRollout.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::zcode {
namespace {

using Reading = ZcodeRollout::Reading;

const Date now = Date::fromUnixSeconds(1'798'000'000);

// A wrong JSON type rejects the whole record: a token count given as "10" or 1.5, or a completion
// date given as the number 5. A date string that cannot be parsed, such as "yesterday", only falls
// back to now. An empty model object still yields a reading, while blank text or an empty usage
// object without a model yields none. In the first case the context used is the 10 input tokens,
// without the 4 read from the cache, and the text is trimmed.
TEST(ZcodeRollout, ARecordBecomesAReadingFieldByField) {
    struct Case {
        std::string line;
        std::optional<Reading> reading;
    };
    const std::vector<Case> cases = {
        {R"({"model":{"modelId":"z-1","providerId":"zai"},"response":{"text":"  Done.\n","usage":{"inputTokens":10,"outputTokens":2,"cacheReadTokens":4,"cacheWriteTokens":1,"totalTokens":12}},"completedAt":"2026-12-31T10:00:00.500Z"})",
         Reading{"z-1", "zai", 10, TokenUsage{10, 2, 4, 1, std::nullopt, 12}, "Done.",
                 Date::fromUnixSeconds(1'798'711'200.5)}},
        {R"({"model":{}})", Reading{.reportedAt = now}},
        {R"({"model":null,"response":{"usage":{"totalTokens":7}},"completedAt":"yesterday"})",
         Reading{.latest = TokenUsage{.total = 7}, .reportedAt = now}},
        {R"({"response":{"text":" \n\t"}})", std::nullopt},
        {R"({"response":{"usage":{}}})", std::nullopt},
        {R"({"model":{"modelId":"z"},"response":{"usage":{"inputTokens":"10"}}})", std::nullopt},
        {R"({"model":{"modelId":"z"},"response":{"usage":{"inputTokens":1.5}}})", std::nullopt},
        {R"({"model":"z-1"})", std::nullopt},
        {R"({"model":{"modelId":3}})", std::nullopt},
        {R"({"model":{"modelId":"z"},"completedAt":5})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {R"({"model":{"modelId":"z"},"response":{"text":"half)", std::nullopt},
        {R"({"model":{"modelId":"z"},"extra":{"anything":[1]}})", Reading{.model = "z", .reportedAt = now}},
    };
    for (const Case& one : cases) EXPECT_EQ(ZcodeRollout::reading(one.line, now), one.reading) << one.line;
}

class ZcodeRolloutFiles : public ::testing::Test {
protected:
    std::string write(const std::string& session, const std::string& contents) const {
        return directory.write("model-io-" + session + ".jsonl", contents);
    }
    std::optional<Reading> latest(const std::string& session) const {
        return rollout.latestReading(session, now);
    }

    // Must stay declared before the rollout, whose initialiser reads the path of this directory.
    glim::testing::TemporaryDirectory directory{"glim-zcode-rollout"};
    ZcodeRollout rollout{directory.path()};
};

// File "a" is searched from its end: the last line is cut off in mid-record, the one above holds
// only blank text, so the second line wins over the older first one. A missing file and a file of
// empty lines both give no reading.
TEST_F(ZcodeRolloutFiles, TheNewestUsableLineWinsAndUnfinishedOrEmptyOnesAreSkipped) {
    write("a", R"({"model":{"modelId":"old"}})"
               "\n"
               R"({"model":{"modelId":"used"},"response":{"usage":{"inputTokens":5}}})"
               "\n"
               R"({"response":{"text":"   "}})"
               "\n"
               R"({"model":{"modelId":"being-writ)");
    const std::optional<Reading> reading = latest("a");
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->model, "used");
    EXPECT_EQ(reading->contextUsed, 5);
    EXPECT_EQ(latest("nobody"), std::nullopt);
    write("empty", "\n\n");
    EXPECT_EQ(latest("empty"), std::nullopt);
}

TEST_F(ZcodeRolloutFiles, OnlyTheTailIsReadAndALineCutByItsStartIsSkipped) {
    const std::string small = R"({"model":{"modelId":"small"}})"
                              "\n";
    // The record is followed by a line of spaces that brings the file to 100 bytes. That is
    // shorter than the tail, so reading begins at byte 0 and the first line counts as whole.
    write("small", small + std::string(100 - small.size() - 1, ' ') + "\n");
    ASSERT_EQ(std::filesystem::file_size(directory.path("model-io-small.jsonl")), 100u);
    EXPECT_EQ(latest("small")->model, "small");

    // 300,000 bytes are read from byte 37,856 on: a record starting exactly there is whole, and
    // one started before it is cut and skipped.
    const auto padded = [](const std::string& model, std::size_t length) {
        // Builds a record of exactly the given length, newline included: the 3 bytes taken off are
        // the closing quote, the brace and the newline. The length must be at least that of the
        // opening plus 3, as the subtraction is unsigned.
        const std::string opening = R"({"model":{"modelId":")" + model + R"("},"pad":")";
        return opening + std::string(length - opening.size() - 3, 'x') + "\"}\n";
    };
    const std::string boundary = R"({"model":{"modelId":"boundary"}})"
                                 "\n";
    // The early record fills bytes 0 to 37,855, so the boundary record is the first line of the
    // tail. Only empty lines follow it, so a reader that dropped the first line of every tail
    // would find nothing here.
    std::string exact = padded("early", 37'856) + boundary;
    exact += std::string(300'000 - exact.size(), '\n');
    ASSERT_EQ(exact.size(), 300'000u);
    write("exact", exact);
    EXPECT_EQ(latest("exact")->model, "boundary");

    const std::string whole = padded("whole", 300'000);
    ASSERT_EQ(whole.size(), 300'000u);
    write("cut", whole);
    EXPECT_EQ(latest("cut"), std::nullopt);
}

TEST_F(ZcodeRolloutFiles, AnIdentifierThatLeavesTheFolderALinkOrAFifoGivesNothing) {
    // A valid record, so that a file reached by mistake would produce a reading and fail the test.
    const std::string record = R"({"model":{"modelId":"secret"}})"
                               "\n";
    std::filesystem::create_directories(directory.path("model-io-x"));
    directory.write("model-io-x/y.jsonl", record);
    directory.write("outside.jsonl", record);
    std::filesystem::create_symlink(directory.path("outside.jsonl"), directory.path("model-io-link.jsonl"));
    ASSERT_EQ(::mkfifo(directory.path("model-io-fifo.jsonl").c_str(), 0600), 0);
    std::filesystem::create_directories(directory.path("model-io-dir.jsonl"));

    // The explicit length 3 keeps the zero byte inside the identifier; without it the string would
    // end after "a". The FIFO has no writer, so an ordinary blocking open for reading would hang
    // the test instead of failing it.
    for (const std::string& session :
         std::vector<std::string>{"x/y", "../outside", std::string("a\0b", 3), "link", "fifo", "dir"})
        EXPECT_EQ(latest(session), std::nullopt) << session;
    EXPECT_EQ(rollout.filePath("x/y"), std::nullopt);
    // The path is built from the identifier alone: no file for "abc" exists here.
    EXPECT_EQ(rollout.filePath("abc"), directory.path("model-io-abc.jsonl"));
}

}  // namespace
}  // namespace glim::zcode
