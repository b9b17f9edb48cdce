/*
 * Covers waitForPaths, which blocks its thread until a condition holds, and HarnessPresence, which
 * answers from places on disk and a command lookup. The wait test runs waitForPaths on a second
 * thread, moves a ManualClock from the test thread and follows progress through atomics. The
 * presence test is a table of cases over one temporary directory.
 */
#include "GlimCore/Adapters/HarnessPresence.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimCore/Files/PathWait.hpp"

#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace glim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto patience = 10s;

// The waiter asks at once and again at each round that finds a change at one of its paths; it
// returns only once the answer is yes, and a stop ends it with false.
TEST(PathWait, AsksAgainAtEachChangeAndReturnsOnceReady) {
    testing::TemporaryDirectory directory{"glim-path-wait"};
    const auto clock = std::make_shared<ManualClock>(Date{0});
    // Neither path exists at the start, and the second lacks its parent folder too.
    const std::vector<std::string> paths = {directory.path("a"), directory.path("b/c")};
    // An empty stop token can never be stopped, so this call relies on the condition being true at
    // once.
    EXPECT_TRUE(waitForPaths(clock, paths, [] { return true; }, {})) << "ready at once";

    std::atomic<int> asked = 0;
    std::atomic<bool> ready = false;
    // Empty while the waiter is still blocked, which keeps that state apart from a wait that
    // returned false.
    std::atomic<std::optional<bool>> result;
    // Declared after the atomics it uses, so it is joined before they go. Its destructor also
    // requests a stop, so a failed ASSERT does not leave the test stuck on the join.
    std::jthread waiter([&](std::stop_token stop) {
        result = waitForPaths(
            clock, paths,
            [&] {
                ++asked;
                return ready.load();
            },
            stop);
    });
    // The second question closes a gap: a change made between the first question and the
    // registration would already be part of the registered state, and no round would report it.
    ASSERT_TRUE(testing::eventually([&] { return asked == 2 && clock->sleeperCount() == 1; }, patience))
        << "asked before and once after registering, then waiting on the recheck";
    clock->advance(PathRecheck::interval);
    ASSERT_TRUE(clock->waitForSleepers(1, patience));
    EXPECT_EQ(asked, 2) << "a round without a change asks nothing";

    directory.write("a", "not yet");
    clock->advance(PathRecheck::interval);
    ASSERT_TRUE(testing::eventually([&] { return asked == 3; }, patience));
    EXPECT_FALSE(result.load().has_value());

    // Setting the flag wakes nobody, because the condition is asked again only when a path
    // changes. It has to be set before the round that finds the new folder.
    ready = true;
    fs::create_directories(directory.path("b/c"));
    clock->advance(PathRecheck::interval);
    ASSERT_TRUE(testing::eventually([&] { return result.load().has_value(); }, patience));
    EXPECT_EQ(result.load(), true);
    // The next thread writes to the same result, so this one has to be finished first. The value
    // stays true until the stopped wait overwrites it with false.
    waiter.join();

    std::jthread stopped([&](std::stop_token stop) {
        result = waitForPaths(
            clock, paths, [] { return false; }, stop);
    });
    ASSERT_TRUE(clock->waitForSleepers(1, patience));
    // The clock is not advanced any more, so it is the stop and not a round that ends this wait.
    stopped.request_stop();
    stopped.join();
    EXPECT_EQ(result.load(), false);
}

TEST(PathWait, AHarnessIsPresentByAnyOfItsPlacesOrItsCommand) {
    testing::TemporaryDirectory directory{"glim-presence"};
    // The target is never created, so a check that followed the link would call this place absent.
    fs::create_symlink(directory.path("nowhere"), directory.path("dangling"));
    directory.write("file", "");
    struct Case {
        const char* name;
        std::vector<std::string> places;
        bool command;
        bool present;
    };
    const std::vector<Case> cases = {
        {"nothing", {directory.path("absent"), directory.path("absent/deeper")}, false, false},
        {"no places at all", {}, false, false},
        {"a file among absent places", {directory.path("absent"), directory.path("file")}, false, true},
        {"a link, whatever it leads to", {directory.path("dangling")}, false, true},
        {"the command alone", {directory.path("absent")}, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const HarnessPresence presence(test.places, [found = test.command] { return found; });
        EXPECT_EQ(presence.present(), test.present);
    }
    // The command lookup is left empty here, and the answer is a plain no.
    EXPECT_FALSE(HarnessPresence({directory.path("absent")}, {}).present()) << "no way to look for a command";
}

}  // namespace
}  // namespace glim
