/*
 * Follows log lines to the places they can go: a sink set by the test, standard error, and the
 * list of recent lines kept in memory. Sink and destination are static settings shared by the
 * whole process, so tests that change them have to put them back. Lines may be logged from several
 * threads at once, which is why the fixture guards what it captures with a mutex.
 */
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Log/Log.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

class LogTest : public testing::Test {
protected:
    void TearDown() override {
        // The sink from capture() refers to this fixture, so it must be gone before the fixture is
        // destroyed.
        Log::setSink(nullptr);
        Log::setDestination(LogDestination::syslog);
    }

    // Installs a sink that keeps every line.
    void capture() {
        Log::setSink([this](const LogLine& line) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }

    // Copies under the lock, since the sink may run on whichever thread is logging.
    std::vector<LogLine> lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<LogLine> lines_;
};

TEST_F(LogTest, SinkReceivesCategoryLevelAndFormattedMessage) {
    capture();
    const Log store("store");
    store.info("loaded {} sessions", 3);
    store.warning("cannot read {}", "state.json");
    // Control characters are written out as escapes, so a message with a line feed still takes up
    // one line.
    Log("hooks").error("line one\nline two\x01");
    EXPECT_EQ(lines(), (std::vector<LogLine>{
                           {"store", LogLevel::info, "loaded 3 sessions"},
                           {"store", LogLevel::warning, "cannot read state.json"},
                           {"hooks", LogLevel::error, "line one\\nline two\\x01"},
                       }));
}

TEST_F(LogTest, StandardErrorLinesStartWithTheProgramPrefix) {
    char pattern[] = "/tmp/glim-log-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path directory(pattern);
    const std::filesystem::path file = directory / "stderr";
    {
        FileDescriptor captured(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(captured.isOpen());
        // Keeps the real standard error open under another descriptor, so the block can put it
        // back at its end, before the file is read.
        FileDescriptor saved(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
        ASSERT_TRUE(saved.isOpen());
        ASSERT_EQ(::dup2(captured.get(), STDERR_FILENO), STDERR_FILENO);
        Log::setDestination(LogDestination::standardError);
        const Log log("cli");
        log.notice("installed hooks for {}", "claude");
        log.warning("settings file is not valid JSON");
        log.error("gave up");
        ::dup2(saved.get(), STDERR_FILENO);
    }
    std::stringstream written;
    written << std::ifstream(file).rdbuf();
    std::filesystem::remove_all(directory);
    // The category "cli" does not appear, and a notice carries no level word; only warnings and
    // errors name theirs.
    EXPECT_EQ(written.str(),
              "glim: installed hooks for claude\n"
              "glim: warning: settings file is not valid JSON\n"
              "glim: error: gave up\n");
}

TEST_F(LogTest, ConcurrentLinesArriveWhole) {
    capture();
    constexpr int threads = 4;
    constexpr int perThread = 250;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            const Log log(fmt::format("area{}", t));
            for (int i = 0; i < perThread; ++i) log.info("line {} of {}", i, t);
        });
    }
    for (auto& worker : workers) worker.join();
    const auto received = lines();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(threads * perThread));
    // The number each thread's next line must have. Lines of different threads may mix, but those
    // of one thread must arrive in order, with none lost or repeated.
    std::vector<int> next(threads, 0);
    for (const auto& line : received) {
        // The category is "area" and one digit, so its last character names the thread; this holds
        // for up to ten threads.
        const int t = line.category.back() - '0';
        EXPECT_EQ(line.message, fmt::format("line {} of {}", next[t]++, t));
    }
}

TEST(Log, KeepsTheNewestLinesOfThisProcessWithTheirTimes) {
    // Discards the lines, which shows that the recent ones are kept apart from the sink.
    Log::setSink([](const LogLine&) {});
    const Log log("recent");
    // Five lines more than are kept, so 0 to 4 drop out, along with lines from earlier tests. The
    // oldest left is 5 and the newest 604, for a limit of 600.
    for (std::size_t index = 0; index < Log::recentLineLimit + 5; ++index) log.info("line {}\nnext", index);
    Log::setSink(nullptr);
    const std::vector<std::string> lines = Log::recentLines();
    ASSERT_EQ(lines.size(), Log::recentLineLimit);
    EXPECT_TRUE(lines.front().ends_with("Z glim: recent: line 5\\nnext")) << lines.front();
    EXPECT_TRUE(lines.back().ends_with("Z glim: recent: line 604\\nnext")) << lines.back();
    // Spot checks of the leading time: a dash after the four-digit year, and a T after the ten
    // characters of the date.
    EXPECT_EQ(lines.back()[4], '-');
    EXPECT_EQ(lines.back()[10], 'T');
}

}  // namespace
}  // namespace glim::sys
