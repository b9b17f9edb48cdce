/*
 * Moves an item by renaming it, and falls back to a recursive copy followed by a removal when the
 * rename reports two different file systems. Each copying step creates its target exclusively, so
 * a taken top-level name comes back as false through copyItem and ends as destinationTaken, while
 * other failures travel as exceptions. The source is removed only once copyItem has returned true
 * for the whole tree.
 */
#include "GlimHookTransport/Setup/MoveItem.hpp"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/DirectoryListing.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/RemoveIfPresent.hpp"
#include "GlimSystem/Files/WriteAll.hpp"

namespace glim::hooks {
namespace {

constexpr std::size_t copyChunk = 64 * 1024;

// Runs `make`, which makes an entry at a new name: false when the name is taken.
template <class Make>
bool madeUnlessTaken(Make&& make) {
    try {
        std::forward<Make>(make)();
    } catch (const sys::SystemError& error) {
        // Only EEXIST means a taken name. A missing parent (ENOENT) or a full disk (ENOSPC) has to
        // stay an error, or moveItem would report it as destinationTaken.
        if (error.code() == EEXIST) return false;
        throw;
    }
    return true;
}

// false when `to` is taken.
bool copyRegularFile(const std::string& from, const std::string& to, mode_t permissions) {
    const sys::FileDescriptor source = sys::open(from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    sys::FileDescriptor target;
    // The exclusive creation stands outside the try block below, so the clean-up there deletes
    // only a file this call made, not one that already held the name.
    if (!madeUnlessTaken(
            [&] { target = sys::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }))
        return false;
    try {
        std::vector<char> buffer(copyChunk);
        while (const std::size_t got = sys::read(source, buffer.data(), buffer.size(), from))
            sys::writeAll(target.get(), std::string_view(buffer.data(), got), to);
        // Set after the contents are written: until then the file is readable by its owner alone,
        // and fchmod, unlike the mode given to open, is not narrowed by the umask.
        sys::fchmod(target, permissions, to);
        sys::fsync(target, to);
    } catch (...) {
        sys::removeIfPresent(to);
        throw;
    }
    return true;
}

// false when `to` is taken; a copy that fails part way is removed before the error goes on.
bool copyItem(const std::string& from, const std::string& to) {
    const std::optional<sys::PathInfo> info = sys::lstat(from);
    if (!info) throw sys::SystemError("lstat", ENOENT, from);
    switch (info->type) {
        case sys::FileType::regular:
            return copyRegularFile(from, to, info->permissions);
        case sys::FileType::symlink:
            return madeUnlessTaken([&] { sys::symlink(sys::readlink(from), to); });
        case sys::FileType::directory:
            // Owner-only while it fills, so a read-only folder can still receive its contents.
            if (!madeUnlessTaken([&] { sys::mkdir(to, 0700); })) return false;
            try {
                for (const std::string& name : sys::listDirectory(from)) {
                    // This folder was made empty a moment ago, so a taken child name is a failure
                    // of the copy. Returning false would skip the clean-up below and leave a
                    // partial tree at `to`.
                    if (!copyItem(from + "/" + name, to + "/" + name)) {
                        throw sys::SystemError("copy", EEXIST, to + "/" + name);
                    }
                }
                sys::chmod(to, info->permissions);
            } catch (...) {
                try {
                    removeItem(to);
                } catch (const std::exception&) {
                    // The first error says more than a failed clean-up.
                }
                throw;
            }
            return true;
        case sys::FileType::socket:
        case sys::FileType::other:
            break;
    }
    throw Error(fmt::format(
        "cannot copy {}: only files, folders and symbolic links can be moved to another disk", from));
}

}  // namespace

MoveOutcome moveItem(const std::string& from, const std::string& to, const RenameCall& rename) {
    if (rename(from, to) == 0) return MoveOutcome::moved;
    // Read before anything else runs, since a later call may overwrite errno.
    const int error = errno;
    if (error == EEXIST || error == ENOTEMPTY) return MoveOutcome::destinationTaken;
    if (error != EXDEV) throw sys::SystemError("rename", error, from);
    if (!copyItem(from, to)) return MoveOutcome::destinationTaken;
    try {
        // From here the copy is complete and is kept even when the removal fails, because
        // remove_all may already have deleted part of the source.
        removeItem(from);
    } catch (const Error& removal) {
        throw AdapterError::io(fmt::format("{} was copied to {} but could not be removed afterwards ({})",
                                           from, to, removal.description()));
    }
    return MoveOutcome::moved;
}

void removeItem(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error && error.value() != ENOENT) throw sys::SystemError("remove", error.value(), path);
}

}  // namespace glim::hooks
