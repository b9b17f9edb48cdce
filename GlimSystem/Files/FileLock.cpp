/*
 * Takes an exclusive flock in three ways that differ in how they wait: one try, tries up to a
 * deadline, or a wait in the kernel. Each opens the lock file, locks that descriptor and moves it
 * into the guard. The file stays in place after the release: if it were deleted, two processes
 * could hold locks on different files of the same name.
 */
#include "GlimSystem/Files/FileLock.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fmt/format.h>

namespace glim::sys {
namespace {

FileDescriptor openLockFile(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isOpen()) throwErrno("open", path);
    return fd;
}

// true when the lock was taken, false when it is busy.
bool flockExclusive(const FileDescriptor& fd, int extraFlags, const std::string& path) {
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | extraFlags) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        throwErrno("flock", path);
    }
}

}  // namespace

FileLockBusyError::FileLockBusyError(std::string path)
    : Error(fmt::format("The lock {} is busy: another process holds it.", path)), path_(std::move(path)) {}

FileLock FileLock::tryOnce(const std::string& path) {
    FileDescriptor fd = openLockFile(path);
    if (!flockExclusive(fd, LOCK_NB, path)) throw FileLockBusyError(path);
    return FileLock(path, std::move(fd));
}

FileLock FileLock::pollUntil(const std::string& path, std::chrono::milliseconds timeout,
                             std::chrono::milliseconds interval) {
    // Taken before the open, so time spent opening counts towards the timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    FileDescriptor fd = openLockFile(path);
    for (;;) {
        // The try comes before the deadline check, so a timeout of zero still gets one attempt.
        if (flockExclusive(fd, LOCK_NB, path)) return FileLock(path, std::move(fd));
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) throw FileLockBusyError(path);
        // The sleep is cut to the time left. With a timeout of 12 ms and an interval of 5 ms, the
        // tries come at about 0, 5, 10 and 12 ms.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(interval, deadline - now));
    }
}

FileLock FileLock::blocking(const std::string& path) {
    FileDescriptor fd = openLockFile(path);
    // Without LOCK_NB a busy lock waits instead of giving EWOULDBLOCK, so the result needs no
    // check.
    flockExclusive(fd, 0, path);
    return FileLock(path, std::move(fd));
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    // The lock held so far is released before the other is taken over; without this test a
    // self-move would drop it.
    if (this != &other) {
        unlock();
        path_ = std::move(other.path_);
        fd_ = std::move(other.fd_);
    }
    return *this;
}

FileLock::~FileLock() {
    unlock();
}

void FileLock::unlock() {
    // Unlock explicitly: a forked child may share the open file description, and closing
    // our descriptor alone would leave the lock held.
    if (fd_.isOpen()) ::flock(fd_.get(), LOCK_UN);
    fd_.reset();
}

}  // namespace glim::sys
