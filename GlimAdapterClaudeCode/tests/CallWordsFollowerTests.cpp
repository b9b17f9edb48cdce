#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Files/CallWordsFollower.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::claude {
namespace {

using namespace std::chrono_literals;

void write(const std::string& path, const std::string& text, std::ios::openmode mode = std::ios::app) {
    std::ofstream(path, std::ios::binary | mode) << text;
}

TEST(CallWordsFollower, FollowingResumesAfterTheLastFinishedLine) {
    glim::testing::TemporaryDirectory folder{"glim-words"};
    const std::string path = folder.path("t.jsonl");
    EXPECT_EQ(CallWordsFollower::resumePoint(path), 0U) << "no file";
    write(path, "", std::ios::trunc);
    EXPECT_EQ(CallWordsFollower::resumePoint(path), 0U);
    write(path, "{\"a\":1}\n{\"b\":2}\n");
    EXPECT_EQ(CallWordsFollower::resumePoint(path), 16U);
    write(path, "{\"c\":");
    EXPECT_EQ(CallWordsFollower::resumePoint(path), 16U) << "a line still being written is read whole later";
    write(path, std::string(70'000, 'x'));
    EXPECT_EQ(CallWordsFollower::resumePoint(path), 16U) << "found across chunks";
}

TEST(CallWordsFollower, HandsOverWhatIsWrittenUntilTheCallEnds) {
    glim::testing::TemporaryDirectory folder{"glim-words"};
    const std::string path = folder.path("t.jsonl");
    write(path, "{\"old\":1}\n{\"half\":", std::ios::trunc);
    std::mutex mutex;
    std::vector<std::string> lines;
    CallWordsFollower follower;
    follower.follow("s1", path, CallWordsFollower::resumePoint(path),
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
    follower.follow("s2", path, CallWordsFollower::resumePoint(path),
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
