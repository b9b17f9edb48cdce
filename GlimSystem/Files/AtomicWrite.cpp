#include "GlimSystem/Files/AtomicWrite.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Crypto/Hex.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/WriteAll.hpp"
#include "GlimSystem/Identity/UUID.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>

namespace glim::sys {
namespace {

// Linux's limit on symbolic links followed while resolving one path.
constexpr int maxSymlinkHops = 40;
// Keeps the temporary name within NAME_MAX even for a long target name.
constexpr std::size_t maxTemporaryStemLength = 128;
constexpr int maxTemporaryNameAttempts = 16;

std::string lastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the chain of links at the end of path; the last hop may name a file that does
// not exist yet, which is then created.
std::string resolveSymlinkChain(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop <= maxSymlinkHops; ++hop) {
        const std::optional<PathInfo> info = lstat(current);
        if (!info || info->type != FileType::symlink) return current;
        const std::string target = readlink(current);
        current = target.starts_with('/') ? target : parentDirectory(current) + "/" + target;
    }
    throw SystemError("open", ELOOP, path);
}

void fsyncDirectory(const std::string& directory) {
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isOpen()) throwErrno("open", directory);
    if (::fsync(fd.get()) != 0) throwErrno("fsync", directory);
}

// A temporary file beside the target, unlinked unless it was renamed into place. Errors
// name the target: the temporary name means nothing to the person reading them.
class TemporaryFile {
public:
    TemporaryFile(const std::string& directory, const std::string& target, mode_t mode) : target_(target) {
        const std::string stem = lastComponent(target).substr(0, maxTemporaryStemLength);
        for (int attempt = 0;; ++attempt) {
            const UUID random = UUID::random();
            path_ = directory + "/." + stem + "." + hexEncode(std::span(random.bytes).first(6)) + ".tmp";
            fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (fd_.isOpen()) break;
            if (errno != EEXIST || attempt + 1 == maxTemporaryNameAttempts) throwErrno("open", target_);
        }
        // The umask may have narrowed or the caller may want bits open() cannot grant.
        if (::fchmod(fd_.get(), mode) != 0) {
            const int error = errno;
            ::unlink(path_.c_str());
            throw SystemError("fchmod", error, target_);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!renamed_) ::unlink(path_.c_str());
    }

    void write(std::string_view bytes, FlushToDisk flush) {
        writeAll(fd_.get(), bytes, target_);
        if (flush == FlushToDisk::yes && ::fsync(fd_.get()) != 0) throwErrno("fsync", target_);
    }

    void renameIntoPlace() {
        if (::rename(path_.c_str(), target_.c_str()) != 0) throwErrno("rename", target_);
        renamed_ = true;
    }

private:
    std::string target_;
    std::string path_;
    FileDescriptor fd_;
    bool renamed_ = false;
};

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes, AtomicWriteOptions options) {
    if (path.empty()) throw SystemError("open", ENOENT, "\"\"");
    const std::string target = options.followSymlink == FollowSymlink::yes ? resolveSymlinkChain(path) : path;
    const std::string directory = parentDirectory(target);

    TemporaryFile temporary(directory, target, options.mode);
    temporary.write(bytes, options.flush);
    temporary.renameIntoPlace();
    if (options.flush == FlushToDisk::yes) fsyncDirectory(directory);
}

}  // namespace glim::sys
