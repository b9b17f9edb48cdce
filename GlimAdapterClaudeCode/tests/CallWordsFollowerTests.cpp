/*
 * Exercises CallWordsFollower against real files in a temporary folder. A caller asks resumePoint
 * for the byte offset just after the last finished line of a transcript, then passes that offset
 * to follow, which hands each line finished later to a callback until stop. A path that names no
 * regular file gives no offset and logs a warning. The delivery test gathers lines under a mutex,
 * since the callback can add to them while the test polls.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Files/CallWordsFollower.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::claude {
namespace {

using namespace std::chrono_literals;

// Appends unless the caller passes std::ios::trunc, which replaces the content. The stream is a
// temporary, so it is flushed and closed at the end of the statement and the next call on the
// follower sees the bytes.
void write(const std::string& path, const std::string& text, std::ios::openmode mode = std::ios::app) {
    std::ofstream(path, std::ios::binary | mode) << text;
}

TEST(CallWordsFollower, FollowingResumesAfterTheLastFinishedLine) {
    glim::testing::TemporaryDirectory folder{"glim-words"};
    const std::string path = folder.path("t.jsonl");
    CallWordsFollower follower;
    EXPECT_EQ(follower.resumePoint(path), 0U) << "no file";
    write(path, "", std::ios::trunc);
    EXPECT_EQ(follower.resumePoint(path), 0U);
    write(path, "{\"a\":1}\n{\"b\":2}\n");
    // Both lines are eight bytes with their newline, so the offset after the second is 16.
    EXPECT_EQ(follower.resumePoint(path), 16U);
    write(path, "{\"c\":");
    EXPECT_EQ(follower.resumePoint(path), 16U) << "a line still being written is read whole later";
    // The last newline now lies 70,005 bytes before the end: five from the unfinished line above
    // and 70,000 here. The answer stays 16 only if the search gets past all of them.
    write(path, std::string(70'000, 'x'));
    EXPECT_EQ(follower.resumePoint(path), 16U) << "found across chunks";
}

// A transcript path that names no regular file is never opened for reading (a named pipe would
// hold the caller until a writer came) and is said once while it stands there.
TEST(CallWordsFollower, WhatIsNoRegularFileIsRefusedAtOnceAndSaidOnce) {
    glim::testing::TemporaryDirectory folder{"glim-words"};
    const std::string fifo = folder.path("fifo.jsonl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, folder.path("to-fifo.jsonl"));
    std::filesystem::create_directories(folder.path("folder.jsonl"));
    std::filesystem::create_symlink("/dev/zero", folder.path("device.jsonl"));
    const glim::testing::CapturedLog log("claude-code");
    CallWordsFollower follower;
    struct Case {
        std::string path;
        std::string said;
    };
    const std::vector<Case> cases = {
        {fifo, "is a named pipe"},
        {folder.path("to-fifo.jsonl"), "is a symbolic link to a named pipe"},
        {folder.path("folder.jsonl"), "is a folder"},
        {folder.path("device.jsonl"), "is a symbolic link to a device"},
    };
    // The second call must refuse as the first did but log nothing, so eight calls leave four
    // warnings.
    for (const Case& c : cases) {
        EXPECT_EQ(follower.resumePoint(c.path), std::nullopt) << c.path;
        EXPECT_EQ(follower.resumePoint(c.path), std::nullopt) << c.path;
    }
    std::vector<std::string> said = log.messages(sys::LogLevel::warning);
    ASSERT_EQ(said.size(), cases.size()) << "each is said once";
    // A search with rfind from position 0 can match only at the start, so this tests the prefix;
    // the warnings must also come in the order of the cases.
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(said[index].rfind(cases[index].path + " " + cases[index].said, 0), 0U) << said[index];

    // Once a file stands there it is read; a pipe put back is said again.
    std::filesystem::remove(fifo);
    write(fifo, "{\"a\":1}\n", std::ios::trunc);
    EXPECT_EQ(follower.resumePoint(fifo), 8U);
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The regular file read in between ended the earlier refusal, so this pipe adds a fifth
    // warning.
    EXPECT_EQ(follower.resumePoint(fifo), std::nullopt);
    EXPECT_EQ(log.messages(sys::LogLevel::warning).size(), cases.size() + 1);
}

TEST(CallWordsFollower, HandsOverWhatIsWrittenUntilTheCallEnds) {
    glim::testing::TemporaryDirectory folder{"glim-words"};
    const std::string path = folder.path("t.jsonl");
    write(path, "{\"old\":1}\n{\"half\":", std::ios::trunc);
    // Declared before the follower, so they are destroyed after it: its callback refers to both.
    std::mutex mutex;
    std::vector<std::string> lines;
    CallWordsFollower follower;
    // The resume point is 10, just after the first line. The unfinished line is therefore read
    // again from its start and arrives whole once its rest is written.
    follower.follow("s1", path, follower.resumePoint(path).value(),
                    [&](const std::string& session, const std::string& line) {
                        std::lock_guard lock(mutex);
                        lines.push_back(session + " " + line);
                    });
    EXPECT_TRUE(follower.follows("s1"));
    write(path, "2}\n{\"said\":\"Now I'll write it.\"}\n");
    const auto seen = [&](std::size_t count) {
        return glim::testing::eventually(
            [&] {
                std::lock_guard lock(mutex);
                return lines.size() >= count;
            },
            60s);
    };
    ASSERT_TRUE(seen(2));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"s1 {\"half\":2}", "s1 {\"said\":\"Now I'll write it.\"}"}));
    }
    follower.stop("s1");
    EXPECT_FALSE(follower.follows("s1"));
    write(path, "{\"after\":1}\n");
    // The new offset lies past the line written after the stop, so the third line handed over must
    // be the one written next.
    follower.follow("s2", path, follower.resumePoint(path).value(),
                    [&](const std::string& session, const std::string& line) {
                        std::lock_guard lock(mutex);
                        lines.push_back(session + " " + line);
                    });
    write(path, "{\"next\":1}\n");
    ASSERT_TRUE(seen(3));
    std::lock_guard lock(mutex);
    EXPECT_EQ(lines.back(), "s2 {\"next\":1}")
        << "an ended call hands over nothing more, and a new one starts afresh";
}

}  // namespace
}  // namespace glim::claude
