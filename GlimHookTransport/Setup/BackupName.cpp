#include "GlimHookTransport/Setup/BackupName.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cmath>

#include <fmt/format.h>

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/RemoveIfPresent.hpp"
#include "GlimSystem/Files/RenameNoReplace.hpp"
#include "GlimSystem/Files/WriteAll.hpp"

namespace glim::hooks {
namespace {

// Far more backups than one second can produce; only a folder filled by something else gets here.
constexpr int maxOrdinal = 10000;

std::string joined(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

}  // namespace

std::int64_t BackupName::secondsOf(Date date) {
    return static_cast<std::int64_t>(std::floor(date.unixSeconds()));
}

std::string BackupName::candidate(int ordinal) const {
    if (ordinal <= 1) return fmt::format("{}.backup-{}{}", stem, seconds, suffix);
    return fmt::format("{}.backup-{}-{}{}", stem, seconds, ordinal, suffix);
}

std::string writeBackupFile(const std::string& directory, const BackupName& name, std::string_view bytes,
                            mode_t mode) {
    for (int ordinal = 1;; ++ordinal) {
        const std::string path = joined(directory, name.candidate(ordinal));
        sys::FileDescriptor fd;
        try {
            fd = sys::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        } catch (const sys::SystemError& error) {
            if (error.code() == EEXIST && ordinal < maxOrdinal) continue;
            throw;
        }
        try {
            sys::fchmod(fd, mode, path);
            sys::writeAll(fd.get(), bytes, path);
            sys::fsync(fd, path);
        } catch (...) {
            sys::removeIfPresent(path);
            throw;
        }
        return path;
    }
}

std::string moveToBackupFile(const std::string& source, const std::string& directory,
                             const BackupName& name) {
    for (int ordinal = 1;; ++ordinal) {
        const std::string path = joined(directory, name.candidate(ordinal));
        if (sys::renameFileNoReplace(source, path)) return path;
        if (ordinal == maxOrdinal) throw sys::SystemError("rename", EEXIST, path);
    }
}

}  // namespace glim::hooks
