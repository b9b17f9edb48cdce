#include "GlimCore/Files/JSONLTailer.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/PermissionsEnforced.hpp"
#include "GlimTesting/StreamWait.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Net/PollWait.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace glim {

void PrintTo(const JSONLTailer::Record& record, std::ostream* out) {
    *out << "{\"" << record.line << "\" ending at " << record.endOffset << ", initial file "
         << (record.initialFileNumber ? std::to_string(*record.initialFileNumber) : "absent") << "}";
}

namespace {

using namespace std::chrono_literals;
using Record = JSONLTailer::Record;

// How long a test waits for something the tailer should do promptly; only a failing test waits
// this long.
constexpr auto patience = 5s;

using glim::testing::GiveUp;

// The next element, or nullopt when none arrives within `bound`.
template <class Stream>
auto nextWithin(Stream& stream, std::chrono::milliseconds bound = patience) {
    return glim::testing::nextWithin(stream, bound);
}

// Whether the stream ends (rather than staying open) within `bound`, once drained.
template <class Stream>
bool endsWithin(Stream& stream, std::chrono::milliseconds bound = patience) {
    const GiveUp giveUp(bound);
    while (stream.next(giveUp.token())) {
    }
    return !giveUp.fired();
}

void append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

void replaceContents(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::uint64_t inode(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_ino;
}

class JSONLTailerTest : public ::testing::Test {
protected:
    std::unique_ptr<JSONLTailer> tailer(JSONLTailer::StartPosition start,
                                        JSONLTailer::Decoding decoding = JSONLTailer::Decoding::strict,
                                        std::size_t lineLimit = std::size_t{8} << 20) const {
        return std::make_unique<JSONLTailer>(path_, start, decoding, lineLimit, clock_);
    }

    // Makes the file once the tailer found it missing and waits on its recovery tick alone: the
    // clock never moves, so only the folder's events can bring the file to its attention.
    void createWhileAwaited(const std::string& contents) const {
        ASSERT_TRUE(clock_->waitForSleepers(1, patience));
        replaceContents(path_, contents);
    }

    testing::TemporaryDirectory directory_{"glim-tailer"};
    const std::string path_ = directory_.path("session.jsonl");
    const std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(Date{0});
};

TEST_F(JSONLTailerTest, SplitsDecodesAndTrimsLines) {
    struct Case {
        const char* name;
        std::string contents;
        JSONLTailer::Decoding decoding;
        std::vector<std::pair<std::string, std::uint64_t>> expected;
    };
    const std::vector<Case> cases = {
        {"plain lines",
         "{\"a\":1}\n{\"b\":2}\n",
         JSONLTailer::Decoding::strict,
         {{"{\"a\":1}", 8}, {"{\"b\":2}", 16}}},
        {"blank and white-space lines", "\n  \n\t\r\nx\n\n", JSONLTailer::Decoding::strict, {{"x", 9}}},
        {"carriage returns", "a\r\nb\r\n", JSONLTailer::Decoding::strict, {{"a", 3}, {"b", 6}}},
        {"Unicode white space", "\u00a0 a b\u2028\n", JSONLTailer::Decoding::strict, {{"a b", 10}}},
        {"invalid UTF-8, strict",
         "one\n\xff\xfe\ntwo\n",
         JSONLTailer::Decoding::strict,
         {{"one", 4}, {"two", 11}}},
        {"invalid UTF-8, lossy",
         "one\n\xff"
         "x\ntwo\n",
         JSONLTailer::Decoding::lossy,
         {{"one", 4}, {"\uFFFDx", 7}, {"two", 11}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        replaceContents(path_, testCase.contents + "end\n");
        const std::uint64_t number = inode(path_);
        const auto subject = tailer(JSONLTailer::Beginning{}, testCase.decoding);
        auto stream = subject->records();
        std::vector<Record> expected;
        for (const auto& [line, endOffset] : testCase.expected) expected.push_back({line, endOffset, number});
        expected.push_back({"end", testCase.contents.size() + 4, number});
        std::vector<Record> received;
        while (received.size() < expected.size()) {
            auto record = nextWithin(stream);
            ASSERT_TRUE(record.has_value()) << "after " << received.size() << " records";
            received.push_back(*record);
        }
        EXPECT_EQ(received, expected);
    }
}

TEST_F(JSONLTailerTest, StartPositionsApplyToTheFileAsFirstOpened) {
    struct Case {
        const char* name;
        JSONLTailer::StartPosition start;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"beginning", JSONLTailer::Beginning{}, {"skip", "keep", "new"}},
        {"offset after the first line", JSONLTailer::Offset{5}, {"keep", "new"}},
        {"offset past the end", JSONLTailer::Offset{1000}, {"new"}},
        {"end", JSONLTailer::End{}, {"new"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        replaceContents(path_, "skip\nkeep\n");
        const auto subject = tailer(testCase.start);
        auto stream = subject->lines();
        append(path_, "new\n");
        std::vector<std::string> received;
        while (received.size() < testCase.expected.size()) {
            auto line = nextWithin(stream);
            ASSERT_TRUE(line.has_value());
            received.push_back(*line);
        }
        EXPECT_EQ(received, testCase.expected);
    }
}

TEST_F(JSONLTailerTest, ABacklogLargerThanOneReadArrivesWholeAndInOrder) {
    // Lines of many lengths, so that reads end inside lines, and one line longer than a read.
    std::string contents;
    std::vector<Record> expected;
    for (std::size_t i = 0; i < 4000; ++i) {
        const std::size_t length = i == 1234 ? (std::size_t{6} << 20) : 1 + (i * 7919) % 3000;
        contents += std::string(length, static_cast<char>('a' + i % 26)) + "\n";
        expected.push_back(
            {contents.substr(contents.size() - length - 1, length), contents.size(), std::nullopt});
    }
    replaceContents(path_, contents);
    for (Record& record : expected) record.initialFileNumber = inode(path_);

    const auto subject = tailer(JSONLTailer::Beginning{});
    auto stream = subject->records();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto record = nextWithin(stream);
        ASSERT_TRUE(record.has_value()) << "record " << i;
        ASSERT_EQ(record->endOffset, expected[i].endOffset) << "record " << i;
        ASSERT_EQ(record->initialFileNumber, expected[i].initialFileNumber) << "record " << i;
        // Not ASSERT_EQ: a failure would print megabytes.
        ASSERT_TRUE(record->line == expected[i].line) << "record " << i;
    }
}

// Each case's first piece is read whole before the next is written: the delivery of "a" vouches for
// it. So a line is found too long in one read and read past in later ones.
TEST_F(JSONLTailerTest, ALineOverTheLimitIsSkippedCountedAndLoggedOnceAndTheNextOneRead) {
    constexpr std::size_t limit = 8;  // bytes, the line feed included
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::pair<std::string, std::uint64_t>> expected;
        std::uint64_t skipped;
    };
    const std::vector<Case> cases = {
        {"at the limit", {"a\n", "1234567\nend\n"}, {{"a", 2}, {"1234567", 10}, {"end", 14}}, 0},
        {"one byte over, whole in one read", {"a\n", "12345678\nend\n"}, {{"a", 2}, {"end", 15}}, 1},
        {"a carriage return counts", {"a\n", "1234567\r\nend\n"}, {{"a", 2}, {"end", 15}}, 1},
        {"two in a row", {"a\n", "123456789\n123456789\nend\n"}, {{"a", 2}, {"end", 26}}, 2},
        {"found unfinished, read past later",
         {"a\n123456789", "more and more", "\nend\n"},
         {{"a", 2}, {"end", 29}},
         1},
        {"unfinished just short of the limit, then ended",
         {"a\n1234567", "\nend\n"},
         {{"a", 2}, {"1234567", 10}, {"end", 14}},
         0},
        {"unfinished at the limit, then ended", {"a\n12345678", "\nend\n"}, {{"a", 2}, {"end", 15}}, 1},
        {"unfinished within the limit, grown past it later",
         {"a\n1234", "5678", "9\nend\n"},
         {{"a", 2}, {"end", 16}},
         1},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        glim::testing::CapturedLog log("tailer");
        replaceContents(path_, "");
        const std::uint64_t number = inode(path_);
        const auto subject = tailer(JSONLTailer::Beginning{}, JSONLTailer::Decoding::strict, limit);
        auto stream = subject->records();
        std::vector<Record> received;
        for (const std::string& piece : testCase.pieces) {
            append(path_, piece);
            if (received.empty()) {
                auto first = nextWithin(stream);
                ASSERT_TRUE(first.has_value());
                received.push_back(*first);
            }
        }
        std::vector<Record> expected;
        for (const auto& [line, endOffset] : testCase.expected) expected.push_back({line, endOffset, number});
        while (received.size() < expected.size()) {
            auto record = nextWithin(stream);
            ASSERT_TRUE(record.has_value()) << "after " << received.size() << " records";
            received.push_back(*record);
        }
        EXPECT_EQ(received, expected);
        EXPECT_EQ(subject->skippedLineCount(), testCase.skipped);
        EXPECT_EQ(log.messages(sys::LogLevel::warning).size(), testCase.skipped);
    }
}

TEST_F(JSONLTailerTest, ATruncationWhileALongLineIsReadPastReadsTheFileAgain) {
    replaceContents(path_, "a\n123456789");
    const auto subject = tailer(JSONLTailer::Beginning{}, JSONLTailer::Decoding::strict, 8);
    auto stream = subject->records();
    ASSERT_EQ(nextWithin(stream), (Record{"a", 2, inode(path_)}));

    replaceContents(path_, "b\n");
    EXPECT_EQ(nextWithin(stream), (Record{"b", 2, std::nullopt}));
    EXPECT_EQ(subject->skippedLineCount(), 1u);
}

TEST_F(JSONLTailerTest, DeliversAppendedLinesAndHoldsAPartialLineUntilItsLineFeed) {
    replaceContents(path_, "");
    const auto subject = tailer(JSONLTailer::End{});
    auto stream = subject->records();
    append(path_, "{\"part\":");
    append(path_, "1}\n");
    append(path_, "{\"next\":2}\n");

    const std::uint64_t number = inode(path_);
    EXPECT_EQ(nextWithin(stream), (Record{"{\"part\":1}", 11, number}));
    EXPECT_EQ(nextWithin(stream), (Record{"{\"next\":2}", 22, number}));
}

TEST_F(JSONLTailerTest, TruncationReadsTheFileAgainFromTheStart) {
    replaceContents(path_, "first\nsecond\n");
    const auto subject = tailer(JSONLTailer::Beginning{});
    auto stream = subject->records();
    ASSERT_EQ(nextWithin(stream)->line, "first");
    ASSERT_EQ(nextWithin(stream)->line, "second");

    replaceContents(path_, "again\n");
    EXPECT_EQ(nextWithin(stream), (Record{"again", 6, std::nullopt}));
}

// The file is the same one (no rename or delete event) and at least as long as the offset, so only
// the bytes before the offset can tell that it was written anew.
TEST_F(JSONLTailerTest, AFileWrittenAnewPastTheOffsetIsReadWholeFromTheStart) {
    const auto overwrite = [](const std::string& path, const std::string& text) {
        // One write, so the tailer never sees the file in between.
        sys::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(file.isOpen());
        ASSERT_EQ(::pwrite(file.get(), text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& text)> rewrite;
    };
    const std::vector<Case> cases = {
        {"truncated and grown again", replaceContents},
        {"rewritten in place", overwrite},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        replaceContents(path_, "first\nsecond\n");
        const auto subject = tailer(JSONLTailer::Beginning{});
        auto stream = subject->records();
        ASSERT_EQ(nextWithin(stream)->line, "first");
        ASSERT_EQ(nextWithin(stream)->line, "second");

        testCase.rewrite(path_, "a longer first line\nnext\n");
        EXPECT_EQ(nextWithin(stream), (Record{"a longer first line", 20, std::nullopt}));
        EXPECT_EQ(nextWithin(stream), (Record{"next", 25, std::nullopt}));
        // Whatever came in between (a fragment, a line twice) would arrive before this one.
        append(path_, "after\n");
        EXPECT_EQ(nextWithin(stream), (Record{"after", 31, std::nullopt}));
    }
}

TEST_F(JSONLTailerTest, FollowsAFileThatIsDeletedAndCreatedAgain) {
    replaceContents(path_, "old\n");
    const auto subject = tailer(JSONLTailer::Beginning{});
    auto stream = subject->records();
    ASSERT_EQ(nextWithin(stream), (Record{"old", 4, inode(path_)}));

    ASSERT_EQ(std::remove(path_.c_str()), 0);
    createWhileAwaited("new\n");
    EXPECT_EQ(nextWithin(stream), (Record{"new", 4, std::nullopt}));
}

TEST_F(JSONLTailerTest, RenameKeepsTheLastLinesAndFollowsTheNextFile) {
    replaceContents(path_, "one\n");
    const auto subject = tailer(JSONLTailer::Beginning{});
    auto stream = subject->records();
    const std::uint64_t number = inode(path_);
    ASSERT_EQ(nextWithin(stream), (Record{"one", 4, number}));

    // Written just before the rotation: it must not be lost with the old file.
    append(path_, "two\n");
    ASSERT_EQ(std::rename(path_.c_str(), (path_ + ".1").c_str()), 0);
    EXPECT_EQ(nextWithin(stream), (Record{"two", 8, number}));

    createWhileAwaited("three\n");
    EXPECT_EQ(nextWithin(stream), (Record{"three", 6, std::nullopt}));
}

TEST_F(JSONLTailerTest, AReplacementFileIsFollowedFromItsEndForAnOffsetStart) {
    replaceContents(path_, "");
    const auto subject = tailer(JSONLTailer::Offset{0});
    auto stream = subject->records();
    ASSERT_EQ(std::remove(path_.c_str()), 0);
    createWhileAwaited("stale\n");

    // The test cannot see when the tailer opens the new file, so it appends until a line arrives:
    // whichever arrives first, nothing from before the open may.
    std::uint64_t size = 6;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string line = "fresh-" + std::to_string(attempt);
        append(path_, line + "\n");
        size += line.size() + 1;
        if (auto record = nextWithin(stream, 250ms)) {
            EXPECT_EQ(*record, (Record{line, size, std::nullopt}));
            return;
        }
    }
    FAIL() << "no line arrived from the new file";
}

// Moved in whole: a file made in place may be opened while still empty, and the offset then
// clamps to that size, as it does for any file shorter than it.
TEST_F(JSONLTailerTest, AMissingFileIsPickedUpAsTheInitialFile) {
    const auto subject = tailer(JSONLTailer::Offset{5});
    auto stream = subject->records();
    replaceContents(path_ + ".tmp", "skip\nkeep\n");
    ASSERT_TRUE(clock_->waitForSleepers(1, patience));
    ASSERT_EQ(std::rename((path_ + ".tmp").c_str(), path_.c_str()), 0);
    EXPECT_EQ(nextWithin(stream), (Record{"keep", 10, inode(path_)}));
}

// Without a timer for it: the clock never moves, so the folders' events alone bring the file in,
// made a level at a time or moved in whole.
TEST_F(JSONLTailerTest, AFileInFoldersYetToBeMadeIsReadAsSoonAsItIsWritten) {
    for (const bool movedIn : {false, true}) {
        SCOPED_TRACE(movedIn ? "moved in" : "made in place");
        const std::string top = directory_.path(movedIn ? "moved" : "made");
        const std::string path = top + "/events/spool.jsonl";
        JSONLTailer subject(path, JSONLTailer::Beginning{}, JSONLTailer::Decoding::strict, 1 << 20, clock_);
        auto stream = subject.records();
        ASSERT_TRUE(clock_->waitForSleepers(1, patience));
        ASSERT_EQ(::mkdir(top.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((top + "/events").c_str(), 0700), 0);
        if (movedIn) {
            replaceContents(top + "/events/.spool.tmp", "first\n");
            ASSERT_EQ(std::rename((top + "/events/.spool.tmp").c_str(), path.c_str()), 0);
        } else {
            replaceContents(path, "first\n");
        }
        EXPECT_EQ(nextWithin(stream), (Record{"first", 6, inode(path)}));
        subject.stop();
    }
}

// A link whose target is missing stands in place of the file: it is said once and waited on, not
// opened again and again. Its target appearing elsewhere raises no event at the link, so the
// recovery tick finds it, and a line in it is read at the next tick.
TEST_F(JSONLTailerTest, AFileThatAppearsBehindADanglingLinkIsFoundByTheRecoveryTick) {
    const std::string target = directory_.path("elsewhere.jsonl");
    ASSERT_EQ(::symlink(target.c_str(), path_.c_str()), 0);
    glim::testing::CapturedLog log("tailer");
    const auto subject = tailer(JSONLTailer::Beginning{});
    auto stream = subject->records();
    ASSERT_TRUE(clock_->waitForSleepers(1, patience));
    const auto said = std::chrono::steady_clock::now() + patience;
    while (log.messages(sys::LogLevel::warning).empty() && std::chrono::steady_clock::now() < said)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(
        log.messages(sys::LogLevel::warning),
        std::vector<std::string>{path_ + " is a symbolic link to " + target +
                                 ", which cannot be reached: make that file, or put the file itself in the "
                                 "link's place; the file is followed once that is done"});

    replaceContents(target, "found\n");
    clock_->advance(PathRecheck::interval);
    EXPECT_EQ(nextWithin(stream), (Record{"found", 6, inode(target)}));
    EXPECT_EQ(log.messages(sys::LogLevel::warning).size(), 1u) << "said once";
}

// What keeps the followed file from being opened, where nothing else stands in its way, is said
// once with what to do while the recovery tick tries it again; once put right, the next tick
// follows it.
TEST_F(JSONLTailerTest, AFileThatCannotBeOpenedIsSaidOnceWhileTheTickTriesItAgain) {
    const std::string other = directory_.path("other.jsonl");
    struct Case {
        const char* name;
        std::function<void()> makeOdd;
        std::function<void()> putRight;
        std::string said;
    };
    const Case cases[] = {
        {"a loop of links",
         [&] {
             ASSERT_EQ(::symlink(other.c_str(), path_.c_str()), 0);
             ASSERT_EQ(::symlink(path_.c_str(), other.c_str()), 0);
         },
         [&] {
             std::remove(path_.c_str());
             replaceContents(path_, "found\n");
         },
         path_ + " is a symbolic link that leads round in a loop: point it at the file, or put the file "
                 "itself in its place; the file is followed once that is done"},
        {"a file this user may not read",
         [&] {
             replaceContents(path_, "found\n");
             ASSERT_EQ(::chmod(path_.c_str(), 0), 0);
         },
         [&] { ASSERT_EQ(::chmod(path_.c_str(), 0600), 0); },
         path_ +
             " cannot be read (Permission denied): let this user read it and search its folders; the file is "
             "followed once that is done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path_.c_str());
        std::remove(other.c_str());
        c.makeOdd();
        glim::testing::CapturedLog log("tailer");
        std::unique_ptr<JSONLTailer> subject;
        std::optional<AsyncStream<Record>::Stream> stream;
        {
            // The reader's thread starts here, held to the file's mode bits even under root.
            const glim::testing::PermissionsEnforced enforced;
            subject = tailer(JSONLTailer::Beginning{});
            stream.emplace(subject->records());
        }
        const auto said = std::chrono::steady_clock::now() + patience;
        while (log.messages(sys::LogLevel::warning).empty() && std::chrono::steady_clock::now() < said)
            std::this_thread::sleep_for(1ms);
        for (int tick = 0; tick < 3; ++tick) {
            ASSERT_TRUE(clock_->waitForSleepers(1, patience));
            clock_->advance(PathRecheck::interval);
        }
        EXPECT_EQ(nextWithin(*stream, 100ms), std::nullopt);
        EXPECT_EQ(log.messages(sys::LogLevel::warning), std::vector<std::string>{c.said});

        c.putRight();
        ASSERT_TRUE(clock_->waitForSleepers(1, patience));
        clock_->advance(PathRecheck::interval);
        EXPECT_EQ(nextWithin(*stream), (Record{"found", 6, inode(path_)}));
        EXPECT_EQ(log.messages(sys::LogLevel::warning).size(), 1u) << "said once";
    }
}

TEST_F(JSONLTailerTest, AConsumerThatGoesAwayStopsTheTailer) {
    replaceContents(path_, "line\n");
    const auto subject = tailer(JSONLTailer::Beginning{});
    auto stream = std::make_optional(subject->lines());
    ASSERT_EQ(nextWithin(*stream), "line");

    const sys::FileDescriptor watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    ASSERT_TRUE(watch.isOpen());
    ASSERT_GE(::inotify_add_watch(watch.get(), path_.c_str(), IN_CLOSE_NOWRITE), 0);
    stream.reset();
    ASSERT_EQ(sys::pollWait(watch.get(), sys::PollInterest::readable, patience), sys::PollOutcome::ready)
        << "the tailer kept its file open";

    // A new request starts again from the start position.
    auto again = subject->lines();
    EXPECT_EQ(nextWithin(again), "line");
}

TEST_F(JSONLTailerTest, ASecondStreamTakesOverDeliveryAndTheFirstFinishes) {
    replaceContents(path_, "a\n");
    const auto subject = tailer(JSONLTailer::Beginning{});
    auto first = subject->lines();
    ASSERT_EQ(nextWithin(first), "a");

    auto second = subject->lines();
    append(path_, "b\n");
    EXPECT_EQ(nextWithin(second), "b");
    EXPECT_TRUE(endsWithin(first));
}

TEST_F(JSONLTailerTest, StopFinishesTheStream) {
    replaceContents(path_, "");
    const auto subject = tailer(JSONLTailer::End{});
    auto stream = subject->records();
    subject->stop();
    subject->stop();
    EXPECT_TRUE(endsWithin(stream));
}

}  // namespace
}  // namespace glim
