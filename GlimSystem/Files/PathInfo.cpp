#include "GlimSystem/Files/PathInfo.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <sys/stat.h>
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
    return FileType::other;
}

}  // namespace

std::optional<PathInfo> lstat(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throwErrno("lstat", path);
    }
    const auto sinceEpoch =
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return PathInfo{
        .type = fileType(st.st_mode),
        .permissions = static_cast<mode_t>(st.st_mode & 07777),
        .uid = st.st_uid,
        .size = static_cast<std::uint64_t>(st.st_size),
        .modificationTime = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch)),
        .inode = st.st_ino,
        .device = st.st_dev,
        .linkCount = st.st_nlink,
    };
}

std::string readlink(const std::string& path) {
    // A link's stored size can change between calls, so grow until the text fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) throwErrno("readlink", path);
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string realpath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) throwErrno("realpath", path);
    return resolved.get();
}

}  // namespace glim::sys
