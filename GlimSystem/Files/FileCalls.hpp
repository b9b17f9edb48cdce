#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

// Thin wrappers of the file system calls, named like them: the man page is the documentation; EINTR
// is retried and a failure throws SystemError with the call, errno and the path it was about.
namespace glim::sys {

FileDescriptor open(const std::string& path, int flags, mode_t mode = 0);
// The same without a throw, where a failure is an answer (a file not there yet) and a throw costs
// more than the call: closed, errno set, on a failure.
FileDescriptor tryOpen(const std::string& path, int flags, mode_t mode = 0) noexcept;
// `name` relative to the open folder `directory`.
FileDescriptor openat(const FileDescriptor& directory, const std::string& name, int flags, mode_t mode = 0);

// read(2) and pread(2): how many bytes came, 0 at the end of the file. `subject` names the file in
// the error.
std::size_t read(const FileDescriptor& file, char* into, std::size_t size, const std::string& subject);
std::size_t pread(const FileDescriptor& file, char* into, std::size_t size, off_t offset,
                  const std::string& subject);
// pread(2) without a throw, where a failed read is an answer (a follower tries again later):
// nothing, errno set, on a failure.
std::optional<std::size_t> tryPread(const FileDescriptor& file, char* into, std::size_t size,
                                    off_t offset) noexcept;
// read(2) until `size` bytes came: fewer only at the end of the file.
std::size_t readUntilFilled(const FileDescriptor& file, char* into, std::size_t size,
                            const std::string& subject);

// close(2) where its failure counts: some file systems report a failed write only there.
void close(FileDescriptor file, const std::string& subject);

// access(2): whether this process may use `path` as `mode` (R_OK, W_OK, X_OK) says; judged by the
// effective ids, as this process's opens are (faccessat's AT_EACCESS), and false, errno set, when not.
bool access(const std::string& path, int mode) noexcept;

void mkdir(const std::string& path, mode_t mode);
void mkdirat(const FileDescriptor& directory, const std::string& name, mode_t mode);
void chmod(const std::string& path, mode_t mode);
// `subject` names the file in the error.
void fchmod(const FileDescriptor& file, mode_t mode, const std::string& subject);
void fsync(const FileDescriptor& file, const std::string& subject);
// An exclusive flock(2) on the open file (a folder's own, say) without waiting: false when another
// open file holds it. Released when every copy of the descriptor is closed.
bool tryLockExclusive(const FileDescriptor& file, const std::string& subject);

void unlink(const std::string& path);
void unlinkat(const FileDescriptor& directory, const std::string& name, int flags = 0);
void rename(const std::string& from, const std::string& to);
void renameat2(const FileDescriptor& fromDirectory, const std::string& from,
               const FileDescriptor& toDirectory, const std::string& to, unsigned flags);
void symlink(const std::string& target, const std::string& path);

}  // namespace glim::sys
