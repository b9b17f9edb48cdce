/*
 * Exercises an exclusive lock on a file through its three ways of acquiring it: one attempt,
 * polling up to a time limit, and blocking. The tests share a fixture with a fresh directory each,
 * and the lock lives as long as its object, so scopes, moves and resets decide when it is free.
 * Contention is told apart from system failures by exception type.
 */
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

using namespace std::chrono_literals;

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override { lockPath_ = directory_ + "/lock"; }

    // Declared before directory_, whose initializer binds to this object's path.
    testing::TemporaryDirectory temporary_{"glim-lock"};
    const std::string& directory_ = temporary_.path();
    std::string lockPath_;
};

TEST_F(FileLockTest, CreatesThePrivateLockFileAndReleasesOnDestruction) {
    {
        const FileLock lock = FileLock::tryOnce(lockPath_);
        EXPECT_EQ(lock.path(), lockPath_);
        const auto info = lstat(lockPath_);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->type, FileType::regular);
        // The mask 0077 keeps the group and other bits: 0600 leaves 0, while 0644 would leave 044.
        EXPECT_EQ(info->permissions & 0077, 0u);
        EXPECT_THROW(FileLock::tryOnce(lockPath_), FileLockBusyError);
    }
    EXPECT_NO_THROW(FileLock::tryOnce(lockPath_));
}

TEST_F(FileLockTest, SecondOpenInTheSameProcessIsBusy) {
    const FileLock held = FileLock::tryOnce(lockPath_);
    try {
        // A lock owned by the process, as POSIX record locks are, would be granted again here.
        FileLock::tryOnce(lockPath_);
        FAIL() << "a second lock was granted";
    } catch (const FileLockBusyError& error) {
        EXPECT_EQ(error.path(), lockPath_);
        EXPECT_NE(error.description().find("busy"), std::string::npos);
    }
}

TEST_F(FileLockTest, LockIsHeldAgainstOtherProcesses) {
    const FileLock held = FileLock::tryOnce(lockPath_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes carry the result to the parent: 0 granted, 1 busy, 2 any other exception. A
        // failed expectation in the child would be recorded only in its own copy of memory.
        int status = 2;
        try {
            FileLock::tryOnce(lockPath_);
            status = 0;
        } catch (const FileLockBusyError&) {
            status = 1;
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(FileLockTest, PollUntilTimesOutAsBusy) {
    const FileLock held = FileLock::tryOnce(lockPath_);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(FileLock::pollUntil(lockPath_, 30ms), FileLockBusyError);
    // Only a lower bound is checked, since a loaded machine may return much later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    EXPECT_THROW(FileLock::pollUntil(lockPath_, 0ms), FileLockBusyError);
}

TEST_F(FileLockTest, PollUntilAndBlockingGetTheLockOnceReleased) {
    for (const bool blocking : {false, true}) {
        std::optional<FileLock> held = FileLock::tryOnce(lockPath_);
        std::thread releaser([&] {
            std::this_thread::sleep_for(20ms);
            held.reset();
        });
        const FileLock lock = blocking ? FileLock::blocking(lockPath_) : FileLock::pollUntil(lockPath_, 60s);
        // The lock can become free before reset() has finished, so the join must come before held
        // is read.
        releaser.join();
        EXPECT_FALSE(held);
    }
}

TEST_F(FileLockTest, MovingTransfersOwnershipAndAssignmentReleasesTheOldLock) {
    const std::string otherPath = directory_ + "/other";
    FileLock first = FileLock::tryOnce(lockPath_);
    FileLock moved = std::move(first);
    EXPECT_THROW(FileLock::tryOnce(lockPath_), FileLockBusyError);

    // The new lock is taken before the assignment drops the old one, so both files are briefly
    // locked.
    moved = FileLock::tryOnce(otherPath);
    EXPECT_EQ(moved.path(), otherPath);
    EXPECT_NO_THROW(FileLock::tryOnce(lockPath_));
    EXPECT_THROW(FileLock::tryOnce(otherPath), FileLockBusyError);
}

TEST_F(FileLockTest, RefusesASymlinkWithANonBusyError) {
    const std::string target = directory_ + "/target";
    // The target does not exist, so the last check can tell whether an open went through the link
    // and created it.
    ASSERT_EQ(::symlink(target.c_str(), lockPath_.c_str()), 0);
    for (int mode = 0; mode < 3; ++mode) {
        try {
            if (mode == 0) FileLock::tryOnce(lockPath_);
            if (mode == 1) FileLock::pollUntil(lockPath_, 10ms);
            if (mode == 2) FileLock::blocking(lockPath_);
            FAIL() << "a symlinked lock file was accepted";
        } catch (const FileLockBusyError&) {
            FAIL() << "a symlinked lock file was reported as busy";
        } catch (const SystemError& error) {
            // ELOOP is what open reports for a link at the last component under O_NOFOLLOW.
            // Polling and blocking must pass it on and not wait.
            EXPECT_EQ(error.code(), ELOOP);
        }
    }
    EXPECT_FALSE(lstat(target));
}

TEST_F(FileLockTest, ReportsAMissingDirectory) {
    try {
        FileLock::tryOnce(directory_ + "/missing/lock");
        FAIL() << "no error for a missing directory";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
}

}  // namespace
}  // namespace glim::sys
