/*
 * Drives PathRecheck on a ManualClock, so a round of looking at the watched paths comes when a
 * test advances the clock by PathRecheck::interval. Callbacks land in a Calls counter that the
 * test reads under its mutex or waits on with a time limit. The sentinel path turns the end of a
 * round into something a test can wait for: a test registers it after its other paths, then calls
 * round(), and can compare the counts exactly afterwards, even when they should be zero. The last
 * test works without the sentinel and watches the number of sleepers on the clock instead.
 */
#include "GlimCore/Files/PathRecheck.hpp"

#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace glim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Real time, not time on the ManualClock: it bounds a wait so that a missing call fails the test
// instead of hanging it.
constexpr auto patience = 5s;

// Appending makes the file longer with each call, so writing the same text twice is still a
// change: "x" gives 1 byte, then 2. The temporary stream closes at the end of the statement,
// before the caller moves the clock.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// Counts the calls of one registration.
struct Calls {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;

    // The callback holds a bare pointer to this object, so a Calls has to stay at its address and
    // outlive the registration that uses it.
    std::function<void()> callback() {
        return [this] {
            {
                std::lock_guard lock(mutex);
                ++count;
            }
            // Notified after the lock is released, so a woken waiter does not run straight into a
            // held mutex.
            arrived.notify_all();
        };
    }
    int now() {
        std::lock_guard lock(mutex);
        return count;
    }
    // The predicate is tested before waiting, so a call that came earlier is not missed. The
    // result is false if the count is still short when patience runs out.
    bool reach(int wanted) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, patience, [&] { return count >= wanted; });
    }
};

class PathRecheckTest : public ::testing::Test {
protected:
    // Runs one round: the sentinel, registered last and changed before each round, is looked at
    // after every other path, so once it is called the round has looked at them all.
    void round() {
        writeFile(sentinelPath, "x");
        // Read before the clock moves; read afterwards, it might already include this round's
        // call, and reach() would wait for one too many.
        const int before = sentinelCalls.now();
        // The advance has to find the thread asleep on the clock; made earlier, it could be spent
        // before the thread starts to wait.
        ASSERT_TRUE(clock->waitForSleepers(1, patience));
        clock->advance(PathRecheck::interval);
        ASSERT_TRUE(sentinelCalls.reach(before + 1)) << "the round did not come";
    }

    testing::TemporaryDirectory directory{"glim-recheck"};
    const std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{0});
    // Built from directory, so it has to be declared after it.
    const fs::path sentinelPath = directory.path("sentinel");
    Calls sentinelCalls;
};

// A path where nothing happens is looked at and never called back; each change, of whatever kind
// and whether or not a file event told of it, calls back once, at the next round.
TEST_F(PathRecheckTest, OnlyAChangeAtThePathCallsBackOnceAtTheNextRound) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> before;
        std::function<void(const fs::path&)> change;
    };
    const auto file = [](const fs::path& path) { writeFile(path, "line\n"); };
    const auto nothing = [](const fs::path&) {};
    const Case cases[] = {
        {"appended to", file, [](const fs::path& path) { writeFile(path, "more\n"); }},
        {"replaced by a rename", file,
         [](const fs::path& path) {
             // The new file holds the same text as the old one, so the length at the path stays at
             // 5 bytes and only the file behind the name differs.
             writeFile(path.string() + ".new", "line\n");
             fs::rename(path.string() + ".new", path);
         }},
        {"made unreadable", file, [](const fs::path& path) { ::chmod(path.c_str(), 0); }},
        {"removed", file, [](const fs::path& path) { fs::remove(path); }},
        {"made where nothing was", nothing, file},
        {"a dangling link whose target appears",
         [](const fs::path& path) { fs::create_symlink(path.string() + ".target", path); },
         [](const fs::path& path) { writeFile(path.string() + ".target", "line\n"); }},
        {"a folder where a file was", file,
         [](const fs::path& path) {
             // The file has to go first, as create_directory does not replace one.
             fs::remove(path);
             fs::create_directory(path);
         }},
    };
    // Held by pointer so that growing the vector leaves each Calls where its callback expects it,
    // and declared before the registrations so that it is destroyed after them.
    std::vector<std::unique_ptr<Calls>> calls;
    std::vector<PathRecheck::Registration> registrations;
    for (const Case& c : cases) {
        // The case name is also the file name, which is how the change step below finds the same
        // path again.
        const fs::path path = directory.path(c.name);
        c.before(path);
        calls.push_back(std::make_unique<Calls>());
        registrations.push_back(PathRecheck::watch(clock, path.string(), calls.back()->callback()));
    }
    const PathRecheck::Registration sentinel =
        PathRecheck::watch(clock, sentinelPath, sentinelCalls.callback());

    round();
    round();
    for (std::size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(calls[index]->now(), 0) << cases[index].name << ": nothing changed, so nothing is called";

    for (const Case& c : cases) c.change(directory.path(c.name));
    round();
    // The second round shows that the changed state has become the new point of comparison; were
    // the old one kept, the counts would reach 2.
    round();
    for (std::size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(calls[index]->now(), 1) << cases[index].name;
}

TEST_F(PathRecheckTest, AnOwnerThatAsksIsCalledAgainAtTheNextRoundOnly) {
    const fs::path path = directory.path("unchanged");
    writeFile(path, "line\n");
    Calls calls;
    const PathRecheck::Registration registration = PathRecheck::watch(clock, path, calls.callback());
    const PathRecheck::Registration sentinel =
        PathRecheck::watch(clock, sentinelPath, sentinelCalls.callback());

    // The file stays as it was, so this request is the only reason for a call. The first round
    // uses it up, which is why the count is still 1 after the second.
    registration.callAgain();
    round();
    EXPECT_EQ(calls.now(), 1);
    round();
    EXPECT_EQ(calls.now(), 1) << "once asked, once called";
}

// Every path of a clock is looked at by one thread, which goes with the last registration.
TEST_F(PathRecheckTest, OneThreadServesAClockWhileAnythingIsRegistered) {
    Calls first;
    Calls second;
    {
        const PathRecheck::Registration one =
            PathRecheck::watch(clock, directory.path("a"), first.callback());
        const PathRecheck::Registration two =
            PathRecheck::watch(clock, directory.path("b"), second.callback());
        ASSERT_TRUE(clock->waitForSleepers(1, patience));
        // Two registrations but one sleeper; a thread for each path would give 2.
        EXPECT_EQ(clock->sleeperCount(), 1u);
    }
    // Both registrations ended with the scope above. The count is polled in real time, since
    // nothing advances the manual clock here.
    const auto gone = std::chrono::steady_clock::now() + patience;
    while (clock->sleeperCount() > 0 && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(clock->sleeperCount(), 0u) << "the thread stopped with the last registration";

    // A registration after that starts the rounds again.
    writeFile(directory.path("a"), "line\n");
    const PathRecheck::Registration again = PathRecheck::watch(clock, directory.path("a"), first.callback());
    // Written after registering, so it differs from what the registration started with: 10 bytes
    // instead of 5.
    writeFile(directory.path("a"), "more\n");
    ASSERT_TRUE(clock->waitForSleepers(1, patience));
    clock->advance(PathRecheck::interval);
    EXPECT_TRUE(first.reach(1));
}

}  // namespace
}  // namespace glim
