/*
 * Tests a watch over a folder tree that lets a thread sleep until something below the root changes
 * or a stop is requested. Each test creates its tree first and then starts the watch; a helper
 * waits on a second thread while the change is made on the test's own. Folders added later are
 * covered after a refresh, which also reports when the root is gone.
 */
#include "GlimSystem/Events/FolderTreeEvents.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A wait returns as soon as it is ready, so the full five seconds are spent only when an expected
// wake does not come.
constexpr auto patience = 5s;

class FolderTreeEventsTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temporary_.path(name); }

    // Whether a wait begun now ends with a change once `change` has run.
    bool wokenBy(FolderTreeEvents& tree, const std::function<void()>& change) {
        std::stop_source stop;
        // The change may run before the new thread reaches waitForChange, so an event that arrives
        // after the watch began but before the wait must still end it.
        auto waiting = std::async(std::launch::async,
                                  [&tree, token = stop.get_token()] { return tree.waitForChange(token); });
        change();
        if (waiting.wait_for(patience) == std::future_status::ready) return waiting.get();
        // Without the stop the waiting thread might never finish, and get() would hang. The answer
        // is dropped, since a wake after the deadline counts as none.
        stop.request_stop();
        waiting.get();
        return false;
    }

    testing::TemporaryDirectory temporary_{"glim-tree-events"};
};

// Every kind of change a poll of the tree would look again for, at every depth.
TEST_F(FolderTreeEventsTest, AChangeAnywhereBelowTheRootEndsTheWait) {
    fs::create_directories(path("root/2026/12/31"));
    std::ofstream(path("root/2026/12/31/old.jsonl")) << "{}\n";
    std::optional<FolderTreeEvents> tree = FolderTreeEvents::watch(path("root"));
    ASSERT_TRUE(tree);
    // The root and the folders 2026, 12 and 31 make four; the file is not counted.
    EXPECT_EQ(tree->watchedFolders(), 4u);
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The order matters: the removal case deletes the file that the first case made.
    const std::vector<Case> cases = {
        {"a file made in the deepest folder", [&] { std::ofstream(path("root/2026/12/31/new.jsonl")); }},
        {"a file written to",
         [&] { std::ofstream(path("root/2026/12/31/old.jsonl"), std::ios::app) << "{}\n"; }},
        {"a file moved in",
         [&] {
             // Created beside the root, outside the watched tree, so the rename is what has to
             // wake the wait.
             std::ofstream(path("outside.jsonl")) << "{}\n";
             fs::rename(path("outside.jsonl"), path("root/2026/moved.jsonl"));
         }},
        {"a file removed", [&] { fs::remove(path("root/2026/12/31/new.jsonl")); }},
        {"a folder made at the top", [&] { fs::create_directory(path("root/2027")); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_TRUE(wokenBy(*tree, test.change));
    }
}

// A folder made after the watch is watched from the next refresh, as the poll its making woke
// renews the watch before it looks.
TEST_F(FolderTreeEventsTest, AFolderMadeSinceIsWatchedFromTheNextRefresh) {
    fs::create_directories(path("root"));
    std::optional<FolderTreeEvents> tree = FolderTreeEvents::watch(path("root"));
    ASSERT_TRUE(tree);
    ASSERT_TRUE(wokenBy(*tree, [&] { fs::create_directories(path("root/2027/01/01")); }));
    ASSERT_TRUE(tree->refresh());
    // Three nested folders were made in one call, and one refresh must find them all: the root,
    // 2027, 01 and 01.
    EXPECT_EQ(tree->watchedFolders(), 4u);
    EXPECT_TRUE(wokenBy(*tree, [&] { std::ofstream(path("root/2027/01/01/rollout.jsonl")); }));

    fs::remove_all(path("root/2027/01"));
    ASSERT_TRUE(tree->refresh());
    // Removed folders leave the count, so the root and 2027 remain.
    EXPECT_EQ(tree->watchedFolders(), 2u);
}

TEST_F(FolderTreeEventsTest, AStopEndsTheWaitWithoutAChange) {
    fs::create_directories(path("root"));
    std::optional<FolderTreeEvents> tree = FolderTreeEvents::watch(path("root"));
    ASSERT_TRUE(tree);
    std::stop_source stop;
    auto waiting = std::async(std::launch::async, [&] { return tree->waitForChange(stop.get_token()); });
    // The stop may come before the wait has begun and must end it all the same.
    stop.request_stop();
    ASSERT_EQ(waiting.wait_for(patience), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
}

// The caller keeps its timer where the tree cannot be watched.
TEST_F(FolderTreeEventsTest, NoRootIsNoWatch) {
    std::ofstream(path("plain")) << "";
    fs::create_directories(path("target"));
    fs::create_directory_symlink(path("target"), path("link"));
    EXPECT_FALSE(FolderTreeEvents::watch(path("missing")));
    EXPECT_FALSE(FolderTreeEvents::watch(path("plain")));
    // A link is refused as a root even though it leads to a real folder.
    EXPECT_FALSE(FolderTreeEvents::watch(path("link")));

    fs::create_directories(path("root"));
    std::optional<FolderTreeEvents> tree = FolderTreeEvents::watch(path("root"));
    ASSERT_TRUE(tree);
    fs::remove_all(path("root"));
    EXPECT_FALSE(tree->refresh());
}

}  // namespace
}  // namespace glim::sys
