#include "GlimArt/Placeholders/ArtDirectoryWriter.hpp"

#include "GlimArt/Manifest/ArtPath.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/WriteAll.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <random>

#include <fmt/format.h>

namespace glim::art {
namespace {

constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A directory below `parent`, never reached through a link; none when it does not exist.
std::optional<sys::FileDescriptor> openDirectoryIfThere(const sys::FileDescriptor& parent,
                                                        const std::string& name) {
    try {
        return sys::openat(parent, name, directoryFlags);
    } catch (const sys::SystemError& error) {
        if (error.code() == ENOENT) return std::nullopt;
        if (error.code() == ELOOP || error.code() == ENOTDIR) throw ArtDirectoryWriter::PathRefused{};
        throw;
    }
}

// As openDirectoryIfThere, making the directory first with `create`; else a closed one when absent.
sys::FileDescriptor openDirectory(const sys::FileDescriptor& parent, const std::string& name, bool create) {
    std::optional<sys::FileDescriptor> opened = openDirectoryIfThere(parent, name);
    if (!opened && create) {
        if (::mkdirat(parent.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
            sys::throwErrno("mkdirat", name);
        opened = openDirectoryIfThere(parent, name);
        if (!opened) throw sys::SystemError("openat", ENOENT, name);
    }
    return opened ? std::move(*opened) : sys::FileDescriptor();
}

// Removes what a write left half done; the failure that led here says more than one of this.
void discard(const sys::FileDescriptor& directory, const std::string& name) {
    try {
        sys::unlinkat(directory, name);
    } catch (const sys::SystemError&) {
    }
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
    sys::FileDescriptor current;
    try {
        current = sys::open(directory_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } catch (const sys::SystemError& error) {
        if (error.code() == ENOENT) return false;
        throw;
    }
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        sys::FileDescriptor next = openDirectory(current, parts[i], false);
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
    sys::FileDescriptor current = sys::open(directory_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) current = openDirectory(current, parts[i], true);

    const std::string& leaf = parts.back();
    std::random_device entropy;
    const std::string temporary = fmt::format(".{}.{:08x}.partial", leaf, entropy());
    sys::FileDescriptor file =
        sys::openat(current, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    try {
        sys::writeAll(file.get(), std::string_view(bytes.data(), bytes.size()), temporary);
        file.reset();
        sys::renameat2(current, temporary, current, leaf, RENAME_NOREPLACE);
    } catch (const sys::SystemError& error) {
        discard(current, temporary);
        if (error.call() == "renameat2" && error.code() == EEXIST) return Outcome::keptExisting;
        throw;
    }
    return Outcome::wrote;
}

}  // namespace glim::art
