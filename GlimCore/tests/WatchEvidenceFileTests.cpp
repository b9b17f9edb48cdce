/*
 * Exercises the readers that take session transcripts from disk, and the helpers that split and
 * clip their text. Every reader first applies the same test of eligibility and reports a refused
 * file as absent. They differ on size: one refuses a file above its limit, one keeps the head and
 * tail, and one keeps only the last window. Where a window starts inside a file, the text up to
 * its first line feed is dropped, so that no partial line is passed on.
 */
#include "GlimCore/Watch/WatchEvidenceFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using testing::TemporaryDirectory;

class WatchEvidenceFileTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so files written by one test are not seen by
    // the next.
    TemporaryDirectory directory{"glim-evidence"};
};

TEST_F(WatchEvidenceFileTest, IneligibleEntriesReadAsAbsentFromEveryReader) {
    const std::string lines = "{\"a\":1}\n{\"b\":2}\n";
    const std::string real = directory.write("real.jsonl", lines);
    // The target is itself eligible, so a refusal can only come from the link.
    std::filesystem::create_symlink(real, directory.path("link.jsonl"));
    std::filesystem::create_directory(directory.path("folder.jsonl"));
    // A plain blocking open of a FIFO for reading waits for a writer, and there is none here, so a
    // reader that did so would hang the test.
    ASSERT_EQ(::mkfifo(directory.path("fifo.jsonl").c_str(), 0600), 0);
    const std::string locked = directory.write("locked.jsonl", lines);
    ::chmod(locked.c_str(), 0);
    // Root reads a file of any mode; an entry below a file cannot be opened by anyone.
    const std::string unreadable =
        ::geteuid() == 0 ? directory.write("plain.txt", lines) + "/inside.jsonl" : locked;

    const struct {
        const char* name;
        std::string path;
    } entries[] = {
        {"upper-case extension", directory.write("upper.JSONL", lines)},
        {"another extension", directory.write("notes.jsonl.txt", lines)},
        {"a name that is all extension", directory.write(".jsonl", lines)},
        {"symbolic link to a transcript", directory.path("link.jsonl")},
        {"directory", directory.path("folder.jsonl")},
        {"FIFO", directory.path("fifo.jsonl")},
        {"unreadable", unreadable},
        {"missing", directory.path("missing.jsonl")},
    };
    // Shows that an ordinary file with the same content does open, so the refusals below are due
    // to the entries themselves.
    ASSERT_TRUE(WatchEvidenceFile::openTranscript(real));
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_FALSE(WatchEvidenceFile::openTranscript(entry.path));
        // The limits are far above the few bytes in these files, so size plays no part in the
        // result.
        EXPECT_EQ(WatchEvidenceFile::transcripts(entry.path, 1 << 20), std::nullopt);
        EXPECT_EQ(WatchEvidenceFile::readHeadAndTail(entry.path, 1 << 20, 1024), std::nullopt);
        EXPECT_EQ(WatchEvidenceFile::readData(entry.path), std::nullopt);
    }
}

TEST_F(WatchEvidenceFileTest, TranscriptsReadsUpToTheLimitAndRefusesMore) {
    // The file is 1001 bytes with its line feed, so 1001 is the smallest limit that accepts it.
    const std::string path = directory.write("session.jsonl", std::string(1000, 'x') + "\n");
    EXPECT_EQ(WatchEvidenceFile::transcripts(path, 1001), std::string(1000, 'x') + "\n");
    EXPECT_EQ(WatchEvidenceFile::transcripts(path, 5000), std::string(1000, 'x') + "\n");
    // A file over the limit raises a failure and is neither shortened nor reported as absent. The
    // exception is caught by hand so that its case and wording can be checked.
    try {
        WatchEvidenceFile::transcripts(path, 1000);
        ADD_FAILURE() << "a file one byte over the limit was read";
    } catch (const WatchLetterRequestFailure& failure) {
        EXPECT_EQ(failure.failureCase(), WatchLetterRequestFailure::Case::evidenceTooLarge);
        EXPECT_EQ(failure.description(), "The session evidence exceeds the letter's input limit.");
    }
    EXPECT_EQ(WatchEvidenceFile::transcripts(directory.write("empty.jsonl", ""), 10), std::nullopt);
}

TEST_F(WatchEvidenceFileTest, HeadAndTailSkipTheMiddleAndDropThePartialFirstTailLine) {
    const std::string small = directory.write("small.jsonl", "one\ntwo\n");
    // The file is 8 bytes and the limit is 8, so all of it becomes the head, past the head size of
    // 4, and there is no tail.
    EXPECT_EQ(WatchEvidenceFile::readHeadAndTail(small, 8, 4),
              (WatchEvidenceFile::HeadAndTail{.head = "one\ntwo\n", .tail = std::nullopt}));
    // The head size must be above zero and below the limit, even for a file that would fit whole.
    EXPECT_EQ(WatchEvidenceFile::readHeadAndTail(small, 8, 8), std::nullopt) << "head equal to the limit";
    EXPECT_EQ(WatchEvidenceFile::readHeadAndTail(small, 8, 0), std::nullopt);

    // 32 bytes, limit 20, head 6: the tail window is the last 14 bytes, "ne-c\nlast-one\n".
    const std::string large = directory.write("large.jsonl", "head-1\nmiddle-b\nline-c\nlast-one\n");
    // The head is cut at exactly 6 bytes with no regard to lines. The tail window starts inside
    // "line-c", so the rest of that line goes and only "last-one\n" remains.
    EXPECT_EQ(WatchEvidenceFile::readHeadAndTail(large, 20, 6),
              (WatchEvidenceFile::HeadAndTail{.head = "head-1", .tail = "last-one\n"}));

    // The file is 46 bytes, and its last 14 are all z.
    const std::string unended = directory.write("unended.jsonl", "first\n" + std::string(40, 'z'));
    EXPECT_EQ(WatchEvidenceFile::readHeadAndTail(unended, 20, 6),
              (WatchEvidenceFile::HeadAndTail{.head = "first\n", .tail = ""}))
        << "a tail window without a line feed is empty, not absent";
}

TEST_F(WatchEvidenceFileTest, ReadDataKeepsTheLastWindowFromItsFirstWholeLine) {
    const std::size_t window = WatchEvidenceFile::tailWindow;
    // A file exactly as long as the window is returned whole, first line included.
    const std::string exact = std::string(window - 1, 'a') + "\n";
    EXPECT_EQ(WatchEvidenceFile::readData(directory.write("exact.jsonl", exact)), exact);

    // Without a line feed there is no whole line to keep, so the result is absent, where
    // readHeadAndTail gives an empty tail.
    EXPECT_EQ(WatchEvidenceFile::readData(directory.write("unended.jsonl", std::string(5'000'000, 'b'))),
              std::nullopt);

    const std::string tail = "newest\n";
    // The last window is (window - 8) + 1 + 7 bytes, so it begins exactly at the first d. Text up
    // to the first line feed is dropped even then, which leaves only the newest line.
    const std::string larger =
        "old\n" + std::string(1'000'000, 'c') + "\n" + std::string(window - 8, 'd') + "\n" + tail;
    EXPECT_EQ(WatchEvidenceFile::readData(directory.write("larger.jsonl", larger)), tail);
    EXPECT_EQ(WatchEvidenceFile::readData(directory.write("empty.jsonl", "")), std::nullopt);
}

TEST(WatchEvidenceFileLines, OnlyLinesEndedByALineFeedAndNotEmpty) {
    // Text after the last line feed is left out, since a line still being written may be
    // incomplete. Blank lines are skipped, but a carriage return before the line feed stays in the
    // line.
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\n\nb", {"a"}}, {"no line feed", {}},           {"", {}},
        {"\n\n\n", {}},    {"one\ntwo\n", {"one", "two"}}, {"one\r\ntwo\npartial", {"one\r", "two"}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(WatchEvidenceFile::readLines(row.bytes), row.lines) << row.bytes;
    }
}

TEST(WatchEvidenceFileExcerpt, ClipsAtTheByteLimitAndRepairsACutCharacter) {
    const std::string suffix(WatchEvidenceFile::excerptClippedSuffix);
    // The limit is 4096 bytes, not characters. After 4095 letters only one byte of the euro sign
    // fits, and that fragment becomes U+FFFD. After 4093 letters all three bytes fit exactly, and
    // only the b is lost. The suffix is added after the cut and does not count towards the limit.
    const struct {
        const char* name;
        std::string text;
        std::string clipped;
    } cases[] = {
        {"exactly the limit", std::string(4096, 'a'), std::string(4096, 'a')},
        {"one byte over", std::string(4097, 'a'), std::string(4096, 'a') + suffix},
        {"a three-byte character cut", std::string(4095, 'a') + "\u20ac",
         std::string(4095, 'a') + "\uFFFD" + suffix},
        {"a three-byte character kept whole", std::string(4093, 'a') + "\u20ac" + "b",
         std::string(4093, 'a') + "\u20ac" + suffix},
        {"short", "short", "short"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(WatchEvidenceFile::clipExcerpt(row.text), row.clipped) << row.name;
    }
}

}  // namespace
}  // namespace glim
