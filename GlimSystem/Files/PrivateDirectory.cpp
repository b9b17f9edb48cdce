#include "GlimSystem/Files/PrivateDirectory.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Identity/UUID.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace glim::sys {

namespace {

void removeEntries(int directory, const std::string& subject);

// Removes one entry of `parent`: anything that is not a directory is unlinked as it is (a symbolic
// link included); a directory is opened without following links and emptied first.
void removeEntry(int parent, const char* name, const std::string& subject) {
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return;
    if (errno != EISDIR && errno != EPERM) throwErrno("unlinkat", subject);
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return;
        throwErrno("openat", subject);
    }
    removeEntries(fd, subject);
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) throwErrno("unlinkat", subject);
}

// Empties the directory open at `directory` and takes ownership of the descriptor.
void removeEntries(int directory, const std::string& subject) {
    DIR* stream = ::fdopendir(directory);
    if (stream == nullptr) {
        int code = errno;
        ::close(directory);
        throw SystemError("fdopendir", code, subject);
    }
    struct Closer {
        DIR* stream;
        ~Closer() { ::closedir(stream); }
    } closer{stream};
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            if (errno != 0) throwErrno("readdir", subject);
            return;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        removeEntry(::dirfd(stream), entry->d_name, subject);
    }
}

bool isDirectory(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string userTemporaryDirectory() {
    const char* configured = std::getenv("TMPDIR");
    if (configured != nullptr && configured[0] == '/' && isDirectory(configured)) return configured;
    return P_tmpdir;
}

void removeTree(const std::string& path) {
    removeEntry(AT_FDCWD, path.c_str(), path);
}

PrivateDirectory PrivateDirectory::create(const std::string& parent, std::string_view prefix) {
    std::string path = parent;
    if (path.empty() || path.back() != '/') path += '/';
    path += prefix;
    path += UUID::random().uuidString();
    if (::mkdir(path.c_str(), 0700) != 0) throwErrno("mkdir", path);
    PrivateDirectory directory(std::move(path));
    // The umask may have taken bits from 0700; the name is fresh, so nobody else's file is touched.
    if (::chmod(directory.path_.c_str(), 0700) != 0) throwErrno("chmod", directory.path_);
    return directory;
}

PrivateDirectory PrivateDirectory::createTemporary(std::string_view prefix) {
    return create(userTemporaryDirectory(), prefix);
}

PrivateDirectory::PrivateDirectory(PrivateDirectory&& other) noexcept
    : path_(std::exchange(other.path_, {})) {}

PrivateDirectory& PrivateDirectory::operator=(PrivateDirectory&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

PrivateDirectory::~PrivateDirectory() {
    remove();
}

void PrivateDirectory::remove() noexcept {
    if (path_.empty()) return;
    try {
        removeTree(path_);
    } catch (const SystemError&) {
        // Nothing can be done about a directory that will not go; what is left is ours alone (0700).
    }
    path_.clear();
}

}  // namespace glim::sys
