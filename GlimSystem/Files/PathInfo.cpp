/*
 * Describes paths and open files through statx, and reads link texts and resolved paths. The stat
 * family shares readStatx and fromStatx and differs in the starting folder, the flags and the
 * treatment of failures. lstat, lstatAt and stat return nothing when the path leads nowhere and
 * throw otherwise. The IfAny forms return nothing on any failed call, and fstat, readlink and
 * realpath are built on them and throw instead.
 */
#include "GlimSystem/Files/PathInfo.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace glim::sys {
namespace {

FileType fileType(mode_t mode) {
    if (S_ISREG(mode)) return FileType::regular;
    if (S_ISDIR(mode)) return FileType::directory;
    if (S_ISLNK(mode)) return FileType::symlink;
    if (S_ISSOCK(mode)) return FileType::socket;
    // Named pipes and devices end up here together.
    return FileType::other;
}

PathInfo fromStatx(const struct statx& st) {
    const auto timePoint = [](const struct statx_timestamp& stamp) {
        // For times before 1970 the seconds are negative while the nanoseconds still count
        // forward: -1 s and 500000000 ns make half a second before the epoch.
        const auto sinceEpoch = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
    };
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type:
    // 0100644 becomes 0644.
    PathInfo info{
        .type = fileType(st.stx_mode),
        .permissions = static_cast<mode_t>(st.stx_mode & 07777),
        .uid = st.stx_uid,
        .size = static_cast<std::uint64_t>(st.stx_size),
        .modificationTime = timePoint(st.stx_mtime),
        .changeTime = timePoint(st.stx_ctime),
        .inode = static_cast<ino_t>(st.stx_ino),
        .device = makedev(st.stx_dev_major, st.stx_dev_minor),
        .linkCount = st.stx_nlink,
    };
    // stx_mask tells which fields were filled in. Without the test, a file system that reports no
    // birth time would seem to give 1970.
    if ((st.stx_mask & STATX_BTIME) != 0) info.birthTime = timePoint(st.stx_btime);
    return info;
}

// statx, so the birth time comes too where the file system reports one.
bool readStatx(int directory, const std::string& path, int flags, struct statx& st) {
    return ::statx(directory, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &st) == 0;
}

// `call` is only the name reported in an error; the call made is statx.
std::optional<PathInfo> pathInfo(int directory, const std::string& path, int flags, const char* call) {
    struct statx st {};
    if (!readStatx(directory, path, flags, st)) {
        // ENOTDIR means that a component on the way is a file, so nothing can stand at the path.
        // Other errors, such as EACCES, leave the question open and throw.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throwErrno(call, path);
    }
    return fromStatx(st);
}

}  // namespace

std::optional<PathInfo> lstat(const std::string& path) {
    return pathInfo(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, "lstat");
}

std::optional<PathInfo> lstatAt(const FileDescriptor& directory, const std::string& name) {
    return pathInfo(directory.get(), name, AT_SYMLINK_NOFOLLOW, "fstatat");
}

std::optional<PathInfo> stat(const std::string& path) {
    // Flag 0 follows links, so a dangling link gives ENOENT and therefore nothing.
    return pathInfo(AT_FDCWD, path, 0, "stat");
}

std::optional<PathInfo> lstatIfAny(const std::string& path) noexcept {
    struct statx st {};
    if (!readStatx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, st)) return std::nullopt;
    return fromStatx(st);
}

std::optional<PathInfo> statIfAny(const std::string& path) noexcept {
    struct statx st {};
    if (!readStatx(AT_FDCWD, path, 0, st)) return std::nullopt;
    return fromStatx(st);
}

PathInfo fstat(const FileDescriptor& file, const std::string& subject) {
    std::optional<PathInfo> info = fstatIfAny(file);
    // For an open file "not there" is no answer, so every failure throws.
    if (!info) throwErrno("fstat", subject);
    return *info;
}

std::optional<PathInfo> fstatIfAny(const FileDescriptor& file) noexcept {
    struct statx st {};
    // With AT_EMPTY_PATH the empty name means the descriptor itself; without the flag it would
    // fail with ENOENT.
    if (!readStatx(file.get(), "", AT_EMPTY_PATH, st)) return std::nullopt;
    return fromStatx(st);
}

std::string readlink(const std::string& path) {
    std::optional<std::string> text = readlinkIfAny(path);
    if (!text) throwErrno("readlink", path);
    return std::move(*text);
}

std::optional<std::string> readlinkIfAny(const std::string& path) {
    // A link's stored size can change between calls, so grow until the text fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        // readlink cuts a long text without an error, so a full buffer may hold only a part. A
        // text of exactly 256 bytes fills the first buffer and is read again with 512.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string realpath(const std::string& path) {
    std::optional<std::string> resolved = realpathIfAny(path);
    if (!resolved) throwErrno("realpath", path);
    return std::move(*resolved);
}

std::optional<std::string> realpathIfAny(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so it must be released with
    // free.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

}  // namespace glim::sys
