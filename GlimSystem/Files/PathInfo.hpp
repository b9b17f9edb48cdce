#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace glim::sys {

enum class FileType { regular, directory, symlink, socket, other };

// What lstat reports about one path, without following a final symbolic link.
struct PathInfo {
    FileType type = FileType::other;
    mode_t permissions = 0;  // the 07777 bits
    uid_t uid = 0;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modificationTime;
    // When the entry itself last changed (contents, mode, owner, links): what a rewrite that keeps
    // the size and the modification time still moves.
    std::chrono::system_clock::time_point changeTime;
    ino_t inode = 0;
    dev_t device = 0;
    nlink_t linkCount = 0;
    // When the file was made; absent where the file system does not report it.
    std::optional<std::chrono::system_clock::time_point> birthTime{};

    bool operator==(const PathInfo&) const = default;
};

// nullopt when nothing exists at the path (ENOENT, ENOTDIR); SystemError for other failures.
std::optional<PathInfo> lstat(const std::string& path);
// As lstat, for `name` below the open folder `directory` (fstatat without following a final link).
std::optional<PathInfo> lstatAt(const FileDescriptor& directory, const std::string& name);
// As lstat, following a symbolic link at the end.
std::optional<PathInfo> stat(const std::string& path);
// As lstat and stat, or nothing (errno tells why) for any failure: where what cannot be examined is
// as good as missing to the caller.
std::optional<PathInfo> lstatIfAny(const std::string& path) noexcept;
std::optional<PathInfo> statIfAny(const std::string& path) noexcept;
// What an open descriptor names; `subject` names it in the SystemError.
PathInfo fstat(const FileDescriptor& file, const std::string& subject);
std::optional<PathInfo> fstatIfAny(const FileDescriptor& file) noexcept;

// The text stored in a symbolic link. Throws SystemError (EINVAL when not a link).
std::string readlink(const std::string& path);
// The same, or nothing (errno tells why) where a failure is an answer rather than an error and a
// throw costs more than the call: a first throw in the relay takes most of a millisecond.
std::optional<std::string> readlinkIfAny(const std::string& path);

// The absolute path with every symbolic link, "." and ".." resolved; the path must exist.
std::string realpath(const std::string& path);
// The same, or nothing (errno tells why) where a path that cannot be resolved is an answer.
std::optional<std::string> realpathIfAny(const std::string& path);

}  // namespace glim::sys
