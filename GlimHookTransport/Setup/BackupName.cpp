#include "GlimHookTransport/Setup/BackupName.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"

namespace glim::hooks {
namespace {

// Far more backups than one second can produce; only a folder filled by something else gets here.
constexpr int maxOrdinal = 10000;

std::string joined(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

void writeAll(int fd, std::string_view bytes, const std::string& subject) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            sys::throwErrno("write", subject);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Some file systems cannot rename without replacing; a hard link refuses an existing name too.
bool linkWithoutReplacing(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        sys::throwErrno("link", from);
    }
    if (::unlink(from.c_str()) != 0) sys::throwErrno("unlink", from);
    return true;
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
        sys::FileDescriptor fd(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd.isOpen()) {
            if (errno == EEXIST && ordinal < maxOrdinal) continue;
            sys::throwErrno("open", path);
        }
        try {
            if (::fchmod(fd.get(), mode) != 0) sys::throwErrno("fchmod", path);
            writeAll(fd.get(), bytes, path);
            if (::fsync(fd.get()) != 0) sys::throwErrno("fsync", path);
        } catch (...) {
            ::unlink(path.c_str());
            throw;
        }
        return path;
    }
}

std::string moveToBackupFile(const std::string& source, const std::string& directory,
                             const BackupName& name) {
    for (int ordinal = 1;; ++ordinal) {
        const std::string path = joined(directory, name.candidate(ordinal));
        if (renameWithoutReplacing(source, path)) return path;
        if (ordinal == maxOrdinal) throw sys::SystemError("rename", EEXIST, path);
    }
}

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno == EINVAL || errno == ENOSYS) return linkWithoutReplacing(from, to);
    sys::throwErrno("rename", from);
}

}  // namespace glim::hooks
