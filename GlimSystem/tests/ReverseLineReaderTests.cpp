/*
 * Checks a scan that reads a file from its end in chunks and offers the non-empty lines to a
 * predicate, newest first, until one is accepted or the byte budget is spent. A helper records
 * what a predicate that refuses everything gets to see, and the table and random tests compare
 * that record with the expected lines. The last two tests look at the returned line instead, or at
 * its absence.
 */
#include "GlimSystem/Files/ReverseLineReader.hpp"

#include "GlimTesting/TemporaryDirectory.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

constexpr std::int64_t unlimited = std::numeric_limits<std::int64_t>::max();

class ReverseLineReaderTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so files written by one test are not seen by
    // another.
    testing::TemporaryDirectory directory_{"glim-lines"};
};

// Every line the scan hands to the predicate, in order, when the predicate accepts none.
std::vector<std::string> visited(const std::string& path, std::int64_t budget, std::int64_t chunk) {
    std::vector<std::string> lines;
    const auto result = ReverseLineReader::scan(path, budget, chunk, [&](std::string_view line) {
        // Copied into an owning string, so the record does not depend on how long the scan keeps
        // its buffer.
        lines.emplace_back(line);
        return false;
    });
    EXPECT_EQ(result, std::nullopt);
    return lines;
}

TEST_F(ReverseLineReaderTest, ReverseScanVisitsLinesNewestFirstWithinTheBudget) {
    struct Case {
        const char* name;
        std::string contents;
        std::int64_t budget;
        std::int64_t chunk;
        std::vector<std::string> expected;
    };
    // "first\nsecond\nthird\n" is 19 bytes; its last 8 are "d\nthird\n".
    const std::string three = "first\nsecond\nthird\n";
    // With budget 8 the scan sees "d\nthird\n"; "d" may be the tail of a longer line, so it is
    // withheld. With budget 9 one byte is left after the first chunk, which is enough to read a
    // second full one: the last 16 bytes are "st\nsecond\nthird\n", so "second" is whole and "st"
    // is withheld.
    const std::vector<Case> cases = {
        {"unterminated last line comes first", "a\nb\nc", unlimited, 2, {"c", "b", "a"}},
        {"final line feed yields nothing", "a\nb\nc\n", unlimited, 2, {"c", "b", "a"}},
        {"empty lines are skipped", "a\n\n\nb\n\n", unlimited, 3, {"b", "a"}},
        {"a line across chunk borders comes whole",
         "alpha\nbravo-charlie\n",
         unlimited,
         4,
         {"bravo-charlie", "alpha"}},
        {"carriage returns stay", "a\r\nb\r\n", unlimited, 32768, {"b\r", "a\r"}},
        {"a cut first piece is never examined", three, 8, 8, {"third"}},
        {"the budget is checked before each chunk", three, 9, 8, {"third", "second"}},
        {"the budget reaching the start sees every line", three, 19, 8, {"third", "second", "first"}},
        {"empty file", "", unlimited, 8, {}},
        {"no budget", three, 0, 8, {}},
        {"negative budget", three, -1, 8, {}},
        {"chunk size zero", three, unlimited, 0, {}},
        {"negative chunk size", three, unlimited, -4, {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string path = directory_.write("scan.txt", testCase.contents);
        EXPECT_EQ(visited(path, testCase.budget, testCase.chunk), testCase.expected);
    }
}

TEST_F(ReverseLineReaderTest, ReverseScanAgreesWithAForwardSplitForEveryChunkSize) {
    // A fixed seed and plain remainders give the same file on each run, so a failing chunk size
    // can be reproduced.
    std::mt19937 random(7);
    std::string contents;
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) {
        std::string line(random() % 12, static_cast<char>('a' + i % 26));
        // Blank lines arise in two ways, from a zero length and from the doubled line feed;
        // neither goes into the expected list.
        contents += line + (random() % 5 == 0 ? "\n\n" : "\n");
        if (!line.empty()) lines.push_back(line);
    }
    std::reverse(lines.begin(), lines.end());
    const std::string path = directory_.write("random.txt", contents);
    // Lines are at most 11 bytes long, so these sizes run from many chunks per line to several
    // lines per chunk.
    for (std::int64_t chunk = 1; chunk <= 40; ++chunk) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(visited(path, unlimited, chunk), lines);
    }
}

TEST_F(ReverseLineReaderTest, ReverseScanReturnsTheNewestAcceptedLine) {
    const std::string path =
        directory_.write("usage.jsonl", "{\"usage\":1}\n{\"text\":2}\n{\"usage\":3}\n{\"text\":4}\n");
    const auto isUsage = [](std::string_view line) { return line.find("usage") != std::string_view::npos; };
    // The oldest line matches too, so getting 3 shows that the newest match wins. Chunk size 5
    // makes the 11-byte line span several reads.
    EXPECT_EQ(ReverseLineReader::scan(path, 262144, 32768, isUsage), "{\"usage\":3}");
    EXPECT_EQ(ReverseLineReader::scan(path, 262144, 5, isUsage), "{\"usage\":3}");
}

TEST_F(ReverseLineReaderTest, ReverseScanGivesNothingForFilesItCannotRead) {
    // Accepts whatever it is given, so nullopt here means that no line was offered at all.
    const auto any = [](std::string_view) { return true; };
    EXPECT_EQ(ReverseLineReader::scan(directory_.path("missing"), 1024, 64, any), std::nullopt);
    EXPECT_EQ(ReverseLineReader::scan(directory_.path(), 1024, 64, any), std::nullopt);
    EXPECT_EQ(ReverseLineReader::scan("/dev/null", 1024, 64, any), std::nullopt);
}

}  // namespace
}  // namespace glim::sys
