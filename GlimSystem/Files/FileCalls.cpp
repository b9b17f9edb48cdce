/*
 * Wraps system calls so that most failures become a SystemError, raised while errno still holds
 * the reason. The opens, reads, flock and fsync repeat on EINTR; the other calls are made once.
 * The leading :: matters throughout: without it a name such as read would find the wrapper in this
 * namespace instead of the system call.
 */
#include "GlimSystem/Files/FileCalls.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace glim::sys {

FileDescriptor open(const std::string& path, int flags, mode_t mode) {
    FileDescriptor file = tryOpen(path, flags, mode);
    // throwErrno depends on errno, so nothing that could change it may come between the failed
    // open and this line.
    if (!file.isOpen()) throwErrno("open", path);
    return file;
}

FileDescriptor tryOpen(const std::string& path, int flags, mode_t mode) noexcept {
    int fd;
    // A signal can interrupt an open that waits, on a FIFO for example.
    do fd = ::open(path.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

FileDescriptor openat(const FileDescriptor& directory, const std::string& name, int flags, mode_t mode) {
    int fd;
    do fd = ::openat(directory.get(), name.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throwErrno("openat", name);
    return FileDescriptor(fd);
}

std::size_t read(const FileDescriptor& file, char* into, std::size_t size, const std::string& subject) {
    ssize_t count;
    do count = ::read(file.get(), into, size);
    while (count < 0 && errno == EINTR);
    if (count < 0) throwErrno("read", subject);
    // The cast must follow the check for a negative count: -1 would turn into a huge size.
    return static_cast<std::size_t>(count);
}

std::size_t pread(const FileDescriptor& file, char* into, std::size_t size, off_t offset,
                  const std::string& subject) {
    ssize_t count;
    // pread leaves the file position alone, so it does not disturb a read on the same descriptor.
    do count = ::pread(file.get(), into, size, offset);
    while (count < 0 && errno == EINTR);
    if (count < 0) throwErrno("pread", subject);
    return static_cast<std::size_t>(count);
}

std::optional<std::size_t> tryPread(const FileDescriptor& file, char* into, std::size_t size,
                                    off_t offset) noexcept {
    ssize_t count;
    do count = ::pread(file.get(), into, size, offset);
    while (count < 0 && errno == EINTR);
    // The end of the file is a count of 0, which stays distinct from nothing.
    if (count < 0) return std::nullopt;
    return static_cast<std::size_t>(count);
}

std::size_t readUntilFilled(const FileDescriptor& file, char* into, std::size_t size,
                            const std::string& subject) {
    std::size_t total = 0;
    while (total < size) {
        // A read may bring less than was asked for. With size 10 and a first read of 6, the next
        // one writes at into + 6 and asks for 4.
        const std::size_t count = read(file, into + total, size - total, subject);
        // Without this the loop would spin forever at the end of the file.
        if (count == 0) break;
        total += count;
    }
    return total;
}

// Taken by value, so the caller hands over ownership. release() gives the number up before the
// close, so it is not closed a second time, when it might already belong to another file.
void close(FileDescriptor file, const std::string& subject) {
    // NOTE: not retried on EINTR; on Linux the descriptor is gone either way.
    if (::close(file.release()) != 0) throwErrno("close", subject);
}

bool access(const std::string& path, int mode) noexcept {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

void mkdir(const std::string& path, mode_t mode) {
    // The kernel clears the umask bits: 0777 under umask 022 gives 0755.
    if (::mkdir(path.c_str(), mode) != 0) throwErrno("mkdir", path);
}

void mkdirat(const FileDescriptor& directory, const std::string& name, mode_t mode) {
    if (::mkdirat(directory.get(), name.c_str(), mode) != 0) throwErrno("mkdirat", name);
}

void chmod(const std::string& path, mode_t mode) {
    if (::chmod(path.c_str(), mode) != 0) throwErrno("chmod", path);
}

void fchmod(const FileDescriptor& file, mode_t mode, const std::string& subject) {
    if (::fchmod(file.get(), mode) != 0) throwErrno("fchmod", subject);
}

bool tryLockExclusive(const FileDescriptor& file, const std::string& subject) {
    int result;
    do result = ::flock(file.get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    // A lock held elsewhere is an answer; the other failures throw.
    if (errno == EWOULDBLOCK) return false;
    throwErrno("flock", subject);
}

void fsync(const FileDescriptor& file, const std::string& subject) {
    int result;
    do result = ::fsync(file.get());
    while (result != 0 && errno == EINTR);
    if (result != 0) throwErrno("fsync", subject);
}

void unlink(const std::string& path) {
    if (::unlink(path.c_str()) != 0) throwErrno("unlink", path);
}

void unlinkat(const FileDescriptor& directory, const std::string& name, int flags) {
    if (::unlinkat(directory.get(), name.c_str(), flags) != 0) throwErrno("unlinkat", name);
}

void rename(const std::string& from, const std::string& to) {
    // An existing `to` is replaced in one step. Both names must be on the same file system, or the
    // call fails with EXDEV.
    if (::rename(from.c_str(), to.c_str()) != 0) throwErrno("rename", from);
}

void renameat2(const FileDescriptor& fromDirectory, const std::string& from,
               const FileDescriptor& toDirectory, const std::string& to, unsigned flags) {
    // The error names the destination, which is what fails under a flag such as RENAME_NOREPLACE.
    if (::renameat2(fromDirectory.get(), from.c_str(), toDirectory.get(), to.c_str(), flags) != 0)
        throwErrno("renameat2", to);
}

void symlink(const std::string& target, const std::string& path) {
    // The target is stored as given and need not exist; a relative one is resolved from the link's
    // own folder.
    if (::symlink(target.c_str(), path.c_str()) != 0) throwErrno("symlink", path);
}

}  // namespace glim::sys
