#include "GlimHookTransport/Setup/MoveItem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/PathInfo.hpp"

namespace glim::hooks {
namespace {

constexpr std::size_t copyChunk = 64 * 1024;

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

std::vector<std::string> childNames(const std::string& directory) {
    std::unique_ptr<DIR, DirectoryCloser> handle(::opendir(directory.c_str()));
    if (!handle) sys::throwErrno("opendir", directory);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(handle.get());
        if (entry == nullptr) {
            if (errno != 0) sys::throwErrno("readdir", directory);
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
}

void writeAll(int fd, const char* data, std::size_t size, const std::string& subject) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            sys::throwErrno("write", subject);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// false when `to` is taken.
bool copyRegularFile(const std::string& from, const std::string& to, mode_t permissions) {
    sys::FileDescriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.isOpen()) sys::throwErrno("open", from);
    sys::FileDescriptor target(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!target.isOpen()) {
        if (errno == EEXIST) return false;
        sys::throwErrno("open", to);
    }
    try {
        std::vector<char> buffer(copyChunk);
        for (;;) {
            const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                sys::throwErrno("read", from);
            }
            if (got == 0) break;
            writeAll(target.get(), buffer.data(), static_cast<std::size_t>(got), to);
        }
        if (::fchmod(target.get(), permissions) != 0) sys::throwErrno("fchmod", to);
        if (::fsync(target.get()) != 0) sys::throwErrno("fsync", to);
    } catch (...) {
        ::unlink(to.c_str());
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
            if (::symlink(sys::readlink(from).c_str(), to.c_str()) != 0) {
                if (errno == EEXIST) return false;
                sys::throwErrno("symlink", to);
            }
            return true;
        case sys::FileType::directory:
            // Owner-only while it fills, so a read-only folder can still receive its contents.
            if (::mkdir(to.c_str(), 0700) != 0) {
                if (errno == EEXIST) return false;
                sys::throwErrno("mkdir", to);
            }
            try {
                for (const std::string& name : childNames(from)) {
                    if (!copyItem(from + "/" + name, to + "/" + name)) {
                        throw sys::SystemError("copy", EEXIST, to + "/" + name);
                    }
                }
                if (::chmod(to.c_str(), info->permissions) != 0) sys::throwErrno("chmod", to);
            } catch (...) {
                try {
                    removeItem(to);
                } catch (const std::exception&) {
                    // The first error says more than a failed clean-up.
                }
                throw;
            }
            return true;
        case sys::FileType::other:
            break;
    }
    throw Error(fmt::format(
        "cannot copy {}: only files, folders and symbolic links can be moved to another disk", from));
}

}  // namespace

MoveOutcome moveItem(const std::string& from, const std::string& to, const RenameCall& rename) {
    if (rename(from, to) == 0) return MoveOutcome::moved;
    const int error = errno;
    if (error == EEXIST || error == ENOTEMPTY) return MoveOutcome::destinationTaken;
    if (error != EXDEV) throw sys::SystemError("rename", error, from);
    if (!copyItem(from, to)) return MoveOutcome::destinationTaken;
    try {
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
