/*
 * Checks how a wait for a path behaves when the path is missing, holds an entry of the wrong kind,
 * or is put right. The waits run on a second thread through std::async while the test changes the
 * folder, and a shared Waker is the way to end a wait that would otherwise go on. entryServes()
 * and entryProblem() are checked beside waitForPath(), since the three have to agree: an entry
 * that serves has no problem to report. `patience` bounds waits that should end, and `oddSpan` is
 * how long a wait that should go on is watched.
 */
#include "GlimSystem/Events/PathAppearance.hpp"
#include "GlimSystem/Files/EntryUse.hpp"
#include "GlimSystem/Net/Waker.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Used up in full only when a wait fails to end, so its length costs a passing run nothing.
constexpr auto patience = 5s;
// How long an odd entry is left in place while the wait runs: long enough that a wait that comes
// round without blocking burns far more than the bound below.
constexpr auto oddSpan = 500ms;
// A tenth of `oddSpan`: a wait that spins for the 500 ms would use close to 500 ms of processor
// time, while one that blocks uses next to none.
constexpr auto cpuBound = 50ms;

// Counts the calling thread alone, so both readings of a difference have to be taken on the thread
// that is measured.
std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void writeFile(const fs::path& path) {
    std::ofstream(path) << "{}\n";
}

// Carries the outcome and the waiting thread's processor time back through one future.
struct Waited {
    PathAppearance appearance;
    std::chrono::nanoseconds cpu;
};

// An entry that stands at the path but cannot be opened the way the caller opens it is waited on
// like a missing one: the wait blocks, whatever its events, until the entry is put right.
TEST(WaitForPath, AnEntryThatCannotServeWaitsWithoutSpinningUntilItIsPutRight) {
    // `makeOdd` creates the wrong entry and `putRight` turns it into one that serves `use`. In
    // `problem`, the first {} stands for the entry's path and the second, where there is one, for
    // its folder.
    struct Case {
        const char* name;
        EntryUse use;
        std::function<void(const fs::path&)> makeOdd;
        std::function<void(const fs::path&)> putRight;
        std::string problem;
    };
    // remove_all() deletes a symbolic link itself and not its target, so this works for a dangling
    // link as well as for a folder.
    const auto fileInstead = [](const fs::path& path) {
        fs::remove_all(path);
        writeFile(path);
    };
    const auto folderInstead = [](const fs::path& path) {
        fs::remove_all(path);
        fs::create_directory(path);
    };
    const Case cases[] = {
        {"a dangling link where a file is wanted", EntryUse::regularFile,
         [](const fs::path& path) { fs::create_symlink(path.parent_path() / "gone", path); }, fileInstead,
         "{} is a symbolic link to {}/gone, which cannot be reached: make that file, or put the file itself "
         "in the "
         "link's place"},
        {"a folder where a file is wanted", EntryUse::regularFile,
         [](const fs::path& path) { fs::create_directory(path); }, fileInstead,
         "{} is a folder, where a file is wanted: move it aside so that the file can be made there"},
        {"a link to a folder where a file is wanted", EntryUse::regularFile,
         [](const fs::path& path) {
             fs::create_directory(path.parent_path() / "elsewhere");
             fs::create_directory_symlink(path.parent_path() / "elsewhere", path);
         },
         [](const fs::path& path) {
             // Moved in whole over the link, as a writer that replaces a file does.
             writeFile(path.parent_path() / "replacement");
             // A rename replaces the link in one step, so the path is never missing in between and
             // the wait can't rely on seeing a removal first.
             fs::rename(path.parent_path() / "replacement", path);
         },
         "{} is a symbolic link to a folder, where a file is wanted: put the file itself in the link's "
         "place"},
        {"a file where a folder is wanted", EntryUse::folderItself, writeFile, folderInstead,
         "{} is a file, where a folder is wanted: move it aside so that the folder can be made there"},
        {"a link to a folder where the folder itself is wanted", EntryUse::folderItself,
         [](const fs::path& path) {
             fs::create_directory(path.parent_path() / "elsewhere");
             fs::create_directory_symlink(path.parent_path() / "elsewhere", path);
         },
         folderInstead,
         "{} is a symbolic link, where a folder of its own is wanted: remove the link so that the folder can "
         "be made "
         "there"},
        {"a dangling link where a folder is wanted", EntryUse::folderItself,
         [](const fs::path& path) { fs::create_symlink(path.parent_path() / "gone", path); }, folderInstead,
         "{} is a symbolic link, where a folder of its own is wanted: remove the link so that the folder can "
         "be made "
         "there"},
    };
    // Each case gets its own folder, waker and future, so a wake or a leftover entry from one
    // can't reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TemporaryDirectory directory("glim-appear");
        const fs::path path = directory.path("entry");
        c.makeOdd(path);
        ASSERT_FALSE(entryServes(path.string(), c.use));
        std::string expected = c.problem;
        // Each round replaces the first {} still left. For "{} is a symbolic link to {}/gone" the
        // first round puts in the entry's path and the second the folder; a text with a single {}
        // is complete after round one, and round two finds nothing.
        for (const std::string& part : {path.string(), directory.path()})
            if (const auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, part);
        EXPECT_EQ(entryProblem(path.string(), c.use), expected);

        const Waker waker = Waker::create();
        // The destructor of a future from std::async blocks until its task is done. The future is
        // declared after `path` and `waker`, so it is destroyed before them and the task never
        // outlives what it captured by reference.
        std::future<Waited> waited = std::async(std::launch::async, [&] {
            const auto before = threadCpuTime();
            const PathAppearance appearance = waitForPath(path.string(), c.use, waker);
            return Waited{appearance, threadCpuTime() - before};
        });
        // Another entry of the folder changing wakes the wait, which must go back to sleep.
        writeFile(directory.path("neighbour"));
        // Half a second without an end shows two things: the odd entry itself doesn't end the
        // wait, and neither does the neighbour file written just before.
        if (waited.wait_for(oddSpan) == std::future_status::ready) {
            ADD_FAILURE() << "the wait ended while the entry still could not serve";
            continue;
        }
        c.putRight(path);
        if (waited.wait_for(patience) != std::future_status::ready) {
            // The wait has to be ended by hand here, or the future's destructor would block for
            // good and the failure would never be reported.
            waker.wake();
            ADD_FAILURE() << "the wait did not end once the entry was put right";
            waited.wait();
            continue;
        }
        const Waited result = waited.get();
        EXPECT_EQ(result.appearance, PathAppearance::mayExist);
        // The time covers the whole wait, including the `oddSpan` during which the entry couldn't
        // serve.
        EXPECT_LT(result.cpu, cpuBound) << "the wait came round without blocking";
        EXPECT_TRUE(entryServes(path.string(), c.use));
        EXPECT_EQ(entryProblem(path.string(), c.use), std::nullopt);
    }
}

// Holds one entry of each kind against all three uses, so an entry accepted for one use is also
// shown to be refused for the others.
TEST(WaitForPath, WhatIsThereServesOnlyTheUseItFits) {
    const testing::TemporaryDirectory directory("glim-appear");
    writeFile(directory.path("file"));
    fs::create_directory(directory.path("folder"));
    fs::create_symlink(directory.path("file"), directory.path("to-file"));
    {
        // Closing a bound Unix socket leaves its file in the folder, which gives a socket entry
        // with nobody behind it.
        const int bound = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketPath = directory.path("stale.sock");
        // The address was zeroed and at most size - 1 bytes are copied, so the path always ends in
        // a NUL.
        socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(bound, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(bound);
    }
    struct Case {
        const char* entry;
        bool servesFile;
        bool servesFolder;
        // Where a socket is bound, nothing standing there serves too.
        bool servesSocket;
    };
    // "missing" and "file/below" both name nothing, yet differ: a socket could be bound at the
    // first, but not at the second, whose parent is a file. "to-file" serves as a regular file
    // because the link is followed, but not as a socket.
    const Case cases[] = {
        {"file", true, false, false},        {"folder", false, true, false},
        {"to-file", true, false, false},     {"missing", false, false, true},
        {"file/below", false, false, false}, {"stale.sock", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string path = directory.path(c.entry);
        EXPECT_EQ(entryServes(path, EntryUse::regularFile), c.servesFile);
        EXPECT_EQ(entryServes(path, EntryUse::folderItself), c.servesFolder);
        EXPECT_EQ(entryServes(path, EntryUse::socket), c.servesSocket);
    }
    EXPECT_EQ(entryProblem(directory.path("missing"), EntryUse::regularFile), std::nullopt)
        << "nothing stands there";
    EXPECT_EQ(entryProblem(directory.path("to-file"), EntryUse::socket),
              directory.path("to-file") +
                  " is a symbolic link, where a socket is wanted: move it aside so that the socket can be "
                  "made there");

    // A path that already serves returns at once; a waker fired first ends a wait for one that does not.
    const Waker waker = Waker::create();
    // The waker hasn't been fired yet, so this result can come from the entry alone.
    EXPECT_EQ(waitForPath(directory.path("to-file"), EntryUse::regularFile, waker), PathAppearance::mayExist);
    // Fired before the wait begins: the wake has to be remembered, since nobody is waiting at this
    // moment.
    waker.wake();
    EXPECT_EQ(waitForPath(directory.path("folder"), EntryUse::regularFile, waker), PathAppearance::woken);
}

// An entry that cannot serve, put where the wait was for a missing one or in place of another odd
// one, ends the wait, so that the caller can say what it is; changes of that same entry and its
// removal do not.
TEST(WaitForPath, AnotherEntryThatCannotServeEndsTheWaitSoThatTheCallerCanSayIt) {
    const testing::TemporaryDirectory directory("glim-appear");
    const fs::path path = directory.path("entry");
    const Waker waker = Waker::create();
    // `change` is applied while a wait is running, and `endsTheWait` says whether that wait should
    // return because of it.
    struct Step {
        const char* name;
        std::function<void()> change;
        bool endsTheWait;
    };
    // The steps build on one another at the same path. Step one leaves its wait running, step
    // two's folder ends it, step three starts a new wait that the folder's changes and removal
    // leave running, and step four's link ends that one.
    const Step steps[] = {
        {"nothing stands there yet", [] {}, false},
        {"a folder put where nothing was", [&] { fs::create_directory(path); }, true},
        {"the same folder changed, then removed",
         [&] {
             // Touches the folder in three ways: a new file inside it, a different modification
             // time, and its removal. None of them puts another entry at the path.
             writeFile(path / "inside");
             fs::last_write_time(path, fs::file_time_type::clock::now() - 1h);
             fs::remove_all(path);
         },
         false},
        {"a link put there", [&] { fs::create_symlink(directory.path("gone"), path); }, true},
    };
    // Holds the running wait across steps, and is empty when the next step has to start a new one.
    std::optional<std::future<PathAppearance>> waited;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (!waited)
            waited = std::async(std::launch::async,
                                [&] { return waitForPath(path.string(), EntryUse::regularFile, waker); });
        step.change();
        // A wait that should end gets up to 5 s and returns early when it does; one that should go
        // on is watched for the full 500 ms.
        const bool ended =
            waited->wait_for(step.endsTheWait ? patience : oddSpan) == std::future_status::ready;
        EXPECT_EQ(ended, step.endsTheWait);
        // Without this wake the get() below would block for good. It makes the wait return
        // `woken`, which the comparison then reports as a second failure.
        if (!ended && step.endsTheWait) waker.wake();
        // The wait goes on as it should, so it is kept for the next step's change to end.
        if (!ended && !step.endsTheWait) continue;
        EXPECT_EQ(waited->get(), step.endsTheWait ? PathAppearance::mayExist : PathAppearance::woken);
        // Takes back a wake that may have been fired above; left in place, it would end the next
        // step's wait at once.
        waker.drain();
        EXPECT_FALSE(entryServes(path.string(), EntryUse::regularFile));
        waited.reset();
    }
    // Needed when the steps stop with a wait still running, because the future's destructor would
    // otherwise block without end. The last step listed ends its wait, so a passing run finds
    // nothing here.
    if (waited) {
        waker.wake();
        waited->wait();
    }
}

}  // namespace
}  // namespace glim::sys
