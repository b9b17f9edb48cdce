/*
 * Creates files below the art directory by walking it one component at a time through directory
 * descriptors, so a link swapped in midway cannot redirect the walk. Both the existence test and
 * the write first fold the path into parts, open each parent relative to the last, and act on the
 * final name only in the descriptor reached. New content goes to a temporary sibling and gets its
 * real name by a rename that refuses to replace.
 */
#include "GlimArt/Placeholders/ArtDirectoryWriter.hpp"

#include "GlimArt/Manifest/ArtPath.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/WriteAll.hpp"

#include <fcntl.h>
#include <cerrno>

#include <cstdio>
#include <optional>
#include <random>
#include <utility>

#include <fmt/format.h>

namespace glim::art {
namespace {

// O_NOFOLLOW makes opening a link fail instead of following it. The art directory itself is opened
// without this flag, so that one may be a link.
constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A directory below `parent`, never reached through a link; none when it does not exist.
std::optional<sys::FileDescriptor> openDirectoryIfThere(const sys::FileDescriptor& parent,
                                                        const std::string& name) {
    try {
        return sys::openat(parent, name, directoryFlags);
    } catch (const sys::SystemError& error) {
        if (error.code() == ENOENT) return std::nullopt;
        // A link or a plain file standing where a directory is needed gives one of these codes, so
        // "a/b.png" is refused when "a" is a file.
        if (error.code() == ELOOP || error.code() == ENOTDIR) throw ArtDirectoryWriter::PathRefused{};
        throw;
    }
}

// Runs `make`; a directory already there is no failure, since the open that follows judges it.
template <typename Make>
void makeUnlessThere(Make&& make) {
    try {
        std::forward<Make>(make)();
    } catch (const sys::SystemError& error) {
        if (error.code() != EEXIST) throw;
    }
}

// As openDirectoryIfThere, making the directory first with `create`; else a closed one when absent.
sys::FileDescriptor openDirectory(const sys::FileDescriptor& parent, const std::string& name, bool create) {
    std::optional<sys::FileDescriptor> opened = openDirectoryIfThere(parent, name);
    if (!opened && create) {
        makeUnlessThere([&] { sys::mkdirat(parent, name, 0755); });
        // Opened again even after EEXIST, because whatever another process put there must pass the
        // same no-link check. If it has vanished meanwhile, that is an error rather than a closed
        // descriptor, which would look like plain absence.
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
        // With no art directory yet, nothing can exist in it. This test creates nothing, unlike
        // write.
        if (error.code() == ENOENT) return false;
        throw;
    }
    // Stops before the last part, which is the file's own name. A missing parent settles the
    // answer as false.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        sys::FileDescriptor next = openDirectory(current, parts[i], false);
        if (!next.isOpen()) return false;
        current = std::move(next);
    }
    // The final name is looked up without following it, so a dangling link still counts as
    // present.
    return sys::lstatAt(current, parts.back()).has_value();
}

ArtDirectoryWriter::Outcome ArtDirectoryWriter::write(const std::string& relativePath,
                                                      const std::vector<char>& bytes) const {
    const std::optional<std::vector<std::string>> contained = containedComponents(relativePath);
    if (!contained) throw PathRefused{};
    const std::vector<std::string>& parts = *contained;
    makeUnlessThere([&] { sys::mkdir(directory_, 0755); });
    sys::FileDescriptor current = sys::open(directory_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) current = openDirectory(current, parts[i], true);

    const std::string& leaf = parts.back();
    std::random_device entropy;
    // The temporary lies in the target's own directory, which keeps the rename within one file
    // system. The random suffix keeps concurrent writers apart: leaf "a.png" may give
    // ".a.png.0000beef.partial".
    const std::string temporary = fmt::format(".{}.{:08x}.partial", leaf, entropy());
    // Opened outside the try block: if O_EXCL finds the name taken, that file is not ours and must
    // not be discarded.
    sys::FileDescriptor file =
        sys::openat(current, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    try {
        sys::writeAll(file.get(), std::string_view(bytes.data(), bytes.size()), temporary);
        file.reset();
        // RENAME_NOREPLACE checks and renames in one atomic step. A separate existence test would
        // leave a gap in which another process's file could be overwritten.
        sys::renameat2(current, temporary, current, leaf, RENAME_NOREPLACE);
    } catch (const sys::SystemError& error) {
        discard(current, temporary);
        // The temporary is already gone by now. Only a rename that met an existing target counts
        // as kept; EEXIST from another call is still a failure.
        if (error.call() == "renameat2" && error.code() == EEXIST) return Outcome::keptExisting;
        throw;
    }
    return Outcome::wrote;
}

}  // namespace glim::art
