#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "GlimCore/Recovery/RecoveryJob.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Files/FileLock.hpp"

namespace glim {

// sessions.json and sessions.lock in the recovery directory. Every read-modify-write of the
// document holds the lock, also across processes; readers that only report read without it, and
// the atomic replacement shows them one whole document.
struct RecoveryDocument {
    static constexpr std::string_view fileName = "sessions.json";
    static constexpr std::string_view lockName = "sessions.lock";
    // Far above what one job per failed session ever makes.
    static constexpr std::size_t maximumBytes = 16 << 20;

    static std::string path(const std::string& directory);
    static std::string lockPath(const std::string& directory);

    // No file is no jobs. A file that cannot be read throws sys::SystemError (or
    // sys::FileTooLargeError), one that does not decode DecodingError.
    static RecoveryState read(const std::string& directory);
    // Sorted, indented and compared byte for byte with the file: equal bytes write nothing.
    // Otherwise replaces it atomically with mode 0600 from the start; throws sys::SystemError.
    static void write(const std::string& directory, const RecoveryState& state);
    static std::string encoded(const RecoveryState& state);

    // The exclusive lock, one attempt: sys::FileLockBusyError when someone else holds it,
    // LockFileError when the lock file cannot be opened (a symbolic link there included).
    static sys::FileLock lock(const std::string& directory);

    class LockFileError : public Error {
    public:
        LockFileError(const std::string& path, const std::string& reason);
    };
};

}  // namespace glim
