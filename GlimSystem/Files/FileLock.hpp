#pragma once

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"

#include <chrono>
#include <string>

namespace glim::sys {

// Someone else holds the lock; every other failure is a SystemError.
class FileLockBusyError : public Error {
public:
    explicit FileLockBusyError(std::string path);

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// An exclusive flock(2) on a lock file, released when the guard is destroyed. The lock file
// is created with mode 0600 if missing and is never a symbolic link (open fails with ELOOP).
// flock locks belong to an open file description, so two guards on the same path conflict
// even within one process.
class FileLock {
public:
    static constexpr std::chrono::milliseconds defaultPollInterval{5};

    // One attempt; FileLockBusyError when held elsewhere.
    static FileLock tryOnce(const std::string& path);
    // Retries every interval until timeout has passed on the steady clock, then throws
    // FileLockBusyError.
    static FileLock pollUntil(const std::string& path, std::chrono::milliseconds timeout,
                              std::chrono::milliseconds interval = defaultPollInterval);
    // Waits as long as it takes.
    static FileLock blocking(const std::string& path);

    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    const std::string& path() const { return path_; }

private:
    FileLock(std::string path, FileDescriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    void unlock();

    std::string path_;
    FileDescriptor fd_;
};

}  // namespace glim::sys
