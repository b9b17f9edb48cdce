#include "GlimArt/Placeholders/ArtDirectoryWriter.hpp"

#include "GlimArt/Manifest/ArtPath.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include <fmt/format.h>

namespace glim::art {
namespace {

// Opens a directory below `parent` without following a link; none when it does not exist.
sys::FileDescriptor openDirectory(int parent, const std::string& name, bool create) {
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) sys::throwErrno("mkdirat", name);
        fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd >= 0) return sys::FileDescriptor(fd);
    if (errno == ENOENT && !create) return {};
    if (errno == ELOOP || errno == ENOTDIR) throw ArtDirectoryWriter::PathRefused{};
    sys::throwErrno("openat", name);
}

}  // namespace

ArtDirectoryWriter::ArtDirectoryWriter(std::string directory) : directory_(std::move(directory)) {}

bool ArtDirectoryWriter::isContained(const std::string& relativePath) {
    return containedComponents(relativePath).has_value();
}

bool ArtDirectoryWriter::exists(const std::string& relativePath) const {
    const std::optional<std::vector<std::string>> contained = containedComponents(relativePath);
    if (!contained) throw PathRefused{};
    const std::vector<std::string>& parts = *contained;
    sys::FileDescriptor current(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.isOpen()) {
        if (errno == ENOENT) return false;
        sys::throwErrno("open", directory_);
    }
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        sys::FileDescriptor next = openDirectory(current.get(), parts[i], false);
        if (!next.isOpen()) return false;
        current = std::move(next);
    }
    struct stat status {};
    if (::fstatat(current.get(), parts.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno == ENOENT) return false;
    sys::throwErrno("fstatat", parts.back());
}

ArtDirectoryWriter::Outcome ArtDirectoryWriter::write(const std::string& relativePath,
                                                      const std::vector<char>& bytes) const {
    const std::optional<std::vector<std::string>> contained = containedComponents(relativePath);
    if (!contained) throw PathRefused{};
    const std::vector<std::string>& parts = *contained;
    if (::mkdir(directory_.c_str(), 0755) != 0 && errno != EEXIST) sys::throwErrno("mkdir", directory_);
    sys::FileDescriptor current(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.isOpen()) sys::throwErrno("open", directory_);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) current = openDirectory(current.get(), parts[i], true);

    const std::string& leaf = parts.back();
    std::random_device entropy;
    const std::string temporary = fmt::format(".{}.{:08x}.partial", leaf, entropy());
    sys::FileDescriptor file(
        ::openat(current.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.isOpen()) sys::throwErrno("openat", temporary);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int code = errno;
            ::unlinkat(current.get(), temporary.c_str(), 0);
            throw sys::SystemError("write", code, temporary);
        }
        written += static_cast<std::size_t>(count);
    }
    file.reset();
    if (::renameat2(current.get(), temporary.c_str(), current.get(), leaf.c_str(), RENAME_NOREPLACE) != 0) {
        const int code = errno;
        ::unlinkat(current.get(), temporary.c_str(), 0);
        if (code == EEXIST) return Outcome::keptExisting;
        throw sys::SystemError("renameat2", code, leaf);
    }
    return Outcome::wrote;
}

}  // namespace glim::art
