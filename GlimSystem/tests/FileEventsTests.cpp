/*
 * Checks file and folder watching built on inotify. A watch on a descriptor reports events with an
 * empty name and stays with the file itself, while a folder watch names the child concerned. Tests
 * make a change and then collect batches until the wanted event shows up or time runs out. Others
 * check that watchers share one inotify instance yet stay independent, and that a wait can be
 * ended from another thread.
 */
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Events/FileEvents.hpp"
#include "GlimSystem/Net/Waker.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

using namespace std::chrono_literals;
using Kind = FileEvent::Kind;

// Limits how long a missing event can hold up a test; a wait ends as soon as the event is seen.
constexpr auto patience = 5s;

class FileEventsTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temporary_.path(name); }

    // Without O_EXCL an existing file of that name would be opened rather than refused.
    FileDescriptor create(const std::string& name) const {
        return FileDescriptor(::open(path(name).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
    }

    testing::TemporaryDirectory temporary_{"glim-events"};
    const std::string& dir_ = temporary_.path();
};

void append(const FileDescriptor& file, std::string_view text) {
    ASSERT_EQ(::write(file.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Collects batches until `wanted` has been seen or patience runs out; returns everything seen.
std::vector<FileEvent> waitFor(FileEvents& events, const FileEvent& wanted) {
    std::vector<FileEvent> seen;
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    // Looks at what was seen before waiting again, so the batch that holds the wanted event is
    // kept whole. On timeout the result simply lacks it, and the caller's check fails. The 100 ms
    // slices keep the overrun small.
    while (std::find(seen.begin(), seen.end(), wanted) == seen.end() &&
           std::chrono::steady_clock::now() < giveUp) {
        const auto batch = events.waitForEvents(100ms);
        seen.insert(seen.end(), batch.begin(), batch.end());
    }
    return seen;
}

bool contains(const std::vector<FileEvent>& events, const FileEvent& wanted) {
    return std::find(events.begin(), events.end(), wanted) != events.end();
}

// Counts this process's descriptors whose link under /proc reads as an inotify instance. The
// error_code overload gives an empty path when a link cannot be read, so such an entry is passed
// over instead of throwing.
int inotifyInstancesOpen() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == "anon_inode:inotify") ++count;
    }
    return count;
}

TEST_F(FileEventsTest, WriteToAWatchedFileIsReported) {
    auto file = create("log");
    auto events = FileEvents::watchDescriptor(file.get());
    ASSERT_TRUE(events);
    // The file was created before the watch began, so its creation must not be reported.
    EXPECT_TRUE(events->waitForEvents(20ms).empty());
    append(file, "hello");
    EXPECT_TRUE(contains(waitFor(*events, {Kind::modified, {}}), {Kind::modified, {}}));
}

TEST_F(FileEventsTest, DescriptorWatchFollowsTheFileThroughARename) {
    auto file = create("before");
    auto events = FileEvents::watchDescriptor(file.get());
    ASSERT_TRUE(events);
    ASSERT_EQ(std::rename(path("before").c_str(), path("after").c_str()), 0);
    EXPECT_TRUE(contains(waitFor(*events, {Kind::moved, {}}), {Kind::moved, {}}));

    // A new file takes the old path. A watch that went by name would report this write.
    auto other = create("before");
    append(other, "not the watched file");
    EXPECT_TRUE(events->waitForEvents(50ms).empty())
        << "the watch must not move to the new file at the old path";
    append(file, "through the descriptor");
    EXPECT_TRUE(contains(waitFor(*events, {Kind::modified, {}}), {Kind::modified, {}}));
}

// The file is still open when its name goes. inotify holds back its own delete event until the
// last reference is closed, so the deletion has to be recognised earlier, and reported once.
TEST_F(FileEventsTest, UnlinkOrReplaceOfAnOpenWatchedFileIsReportedAsDeleted) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced by rename" : "unlinked");
        auto file = create("watched");
        auto events = FileEvents::watchDescriptor(file.get());
        ASSERT_TRUE(events);
        if (replace) {
            { auto successor = create("successor"); }
            ASSERT_EQ(std::rename(path("successor").c_str(), path("watched").c_str()), 0);
        } else {
            ASSERT_EQ(::unlink(path("watched").c_str()), 0);
        }
        const auto seen = waitFor(*events, {Kind::deleted, {}});
        EXPECT_EQ(std::count(seen.begin(), seen.end(), FileEvent{Kind::deleted, {}}), 1);
        // Clears the successor that the rename left under this name; after a plain unlink there is
        // nothing to remove, which is no error.
        std::filesystem::remove(path("watched"));
    }
}

TEST_F(FileEventsTest, DirectoryWatchNamesItsChildren) {
    std::filesystem::create_directory(path("watched"));
    std::filesystem::create_directory(path("elsewhere"));
    auto events = FileEvents::watchDirectory(path("watched"));
    ASSERT_TRUE(events);

    { auto child = create("watched/a"); }
    EXPECT_TRUE(contains(waitFor(*events, {Kind::created, "a"}), {Kind::created, "a"}));
    // A child that leaves by rename still exists, so it is reported as moved out rather than
    // deleted. Its return under another name carries the new name, "b".
    std::filesystem::rename(path("watched/a"), path("elsewhere/a"));
    EXPECT_TRUE(contains(waitFor(*events, {Kind::movedOut, "a"}), {Kind::movedOut, "a"}));
    std::filesystem::rename(path("elsewhere/a"), path("watched/b"));
    EXPECT_TRUE(contains(waitFor(*events, {Kind::movedIn, "b"}), {Kind::movedIn, "b"}));
    std::filesystem::remove(path("watched/b"));
    EXPECT_TRUE(contains(waitFor(*events, {Kind::deleted, "b"}), {Kind::deleted, "b"}));
}

TEST_F(FileEventsTest, WatchesThatCannotBeMadeAreNullopt) {
    { auto file = create("plain"); }
    EXPECT_FALSE(FileEvents::watchDirectory(path("missing")));
    EXPECT_FALSE(FileEvents::watchDirectory(path("plain")));
    EXPECT_FALSE(FileEvents::watchDescriptor(-1));
}

// Linux limits inotify instances per user, often to 128, so one instance for each of these 200
// watchers could run out.
TEST_F(FileEventsTest, ManyWatchersShareOneInotifyInstance) {
    constexpr int watcherCount = 200;
    std::vector<FileDescriptor> files;
    std::vector<FileEvents> watchers;
    for (int i = 0; i < watcherCount; ++i) {
        files.push_back(create("f" + std::to_string(i)));
        auto events = FileEvents::watchDescriptor(files.back().get());
        ASSERT_TRUE(events) << "watcher " << i;
        watchers.push_back(std::move(*events));
    }
    // The count covers the whole process, so a watcher kept alive elsewhere in it would upset this
    // check.
    EXPECT_EQ(inotifyInstancesOpen(), 1);
    for (const auto& file : files) append(file, "x");
    // Sharing the instance must not mix up the events: each watcher has to receive the one for its
    // own file.
    for (int i = 0; i < watcherCount; ++i)
        EXPECT_TRUE(contains(waitFor(watchers[i], {Kind::modified, {}}), {Kind::modified, {}}))
            << "watcher " << i;

    watchers.clear();
    EXPECT_EQ(inotifyInstancesOpen(), 0) << "the last watcher closes the instance";
}

// Within one instance inotify gives the same watch for the same file, so both watchers rest on one
// kernel watch. Each needs its own copy of an event, and the watch has to outlast the first one
// dropped.
TEST_F(FileEventsTest, WatchersOfOneFileAreIndependent) {
    auto file = create("shared");
    auto first = FileEvents::watchDescriptor(file.get());
    auto second = FileEvents::watchDescriptor(file.get());
    ASSERT_TRUE(first && second);
    append(file, "one");
    EXPECT_TRUE(contains(waitFor(*first, {Kind::modified, {}}), {Kind::modified, {}}));
    EXPECT_TRUE(contains(waitFor(*second, {Kind::modified, {}}), {Kind::modified, {}}));

    first.reset();
    append(file, "two");
    EXPECT_TRUE(contains(waitFor(*second, {Kind::modified, {}}), {Kind::modified, {}}))
        << "dropping one watcher must not remove the shared watch";
}

TEST_F(FileEventsTest, WaitEndsOnWakeOrTimeoutWithNoEvents) {
    auto file = create("quiet");
    auto events = FileEvents::watchDescriptor(file.get());
    ASSERT_TRUE(events);
    EXPECT_TRUE(events->waitForEvents(20ms).empty());

    const Waker waker = Waker::create();
    auto waiting = std::async(std::launch::async, [&] { return events->waitForEvents(waitForever, &waker); });
    // The wake may come before the other thread has started to wait. It must still count, because
    // the wait has no time limit and a lost wake would leave get() blocked.
    waker.wake();
    EXPECT_TRUE(waiting.get().empty());
}

}  // namespace
}  // namespace glim::sys
