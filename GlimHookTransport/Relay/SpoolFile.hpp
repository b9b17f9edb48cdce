#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

#include "GlimSystem/Core/FileDescriptor.hpp"

namespace glim::hooks {

// One writer's hold on a spool: opened without following a link, a regular file of this user
// (mode 0600), appended to only under its exclusive flock. The relay appends through it, and the
// hook source through it folds in records written beside a busy spool. Failures are
// AdapterError::io with a sentence naming the spool, the system's reason and what to do. Closing
// releases the lock.
class SpoolFile {
public:
    // Creates the folder (0700) and the file (0600) when missing.
    static SpoolFile open(const std::string& path);

    // Takes the lock, retrying with a growing pause (1 ms doubling to 32 ms, spread at random)
    // until `wait` has passed since `since`. False when it stayed busy; other failures throw.
    bool lock(std::chrono::steady_clock::time_point since, std::chrono::milliseconds wait);

    // Under the lock: cuts off a tail without a line feed (a writer that died mid-write), however
    // long, and returns the length that is left.
    off_t repairTail();

    // Under the lock: appends the line whole, or truncates back to `validLength` and throws.
    void append(std::string_view line, off_t validLength);

    // Under the lock: drops everything after `length`. False, with errno set, when it cannot.
    bool cutBack(off_t length);

    const std::string& path() const { return path_; }

private:
    SpoolFile(std::string path, sys::FileDescriptor file) : path_(std::move(path)), file_(std::move(file)) {}

    std::string path_;
    sys::FileDescriptor file_;
};

}  // namespace glim::hooks
