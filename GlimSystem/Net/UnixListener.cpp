#include "GlimSystem/Net/UnixListener.hpp"

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Net/StreamIO.hpp"
#include "GlimSystem/Net/UnixAddress.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <mutex>

#include <fmt/format.h>

namespace glim::sys {

namespace {

constexpr mode_t socketMode = 0600;

// The umask is process-wide and bind offers no mode argument, so the socket is created under a
// temporary umask that grants nothing beyond the owner. Other threads creating files during that
// window get permissions at most as wide as 0600: tighter than asked, never looser. The mutex keeps
// two listeners from restoring each other's saved value.
std::mutex umaskMutex;

int bindOwnerOnly(int fd, const UnixAddress& address) {
    std::lock_guard lock(umaskMutex);
    const mode_t saved = ::umask(0177);
    const int result = ::bind(fd, address.get(), address.length);
    const int code = errno;
    ::umask(saved);
    errno = code;
    return result;
}

const char* describeFileType(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a socket";
}

}  // namespace

UnixListener UnixListener::listen(std::string_view path, int backlog) {
    const UnixAddress address = UnixAddress::forPath(path);
    const std::string subject(path);
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.isOpen()) throwErrno("socket");
    if (bindOwnerOnly(fd.get(), address) < 0) throwErrno("bind", subject);

    // From here the file is ours: remove it again if it cannot be made safe.
    auto fail = [&](auto&& error) {
        ::unlink(subject.c_str());
        throw error;
    };
    // Without following a symlink someone might have swapped in since bind.
    if (::fchmodat(AT_FDCWD, subject.c_str(), socketMode, AT_SYMLINK_NOFOLLOW) < 0)
        fail(SystemError("chmod", errno, subject));
    struct stat status {};
    if (::lstat(subject.c_str(), &status) < 0) fail(SystemError("lstat", errno, subject));
    if (!S_ISSOCK(status.st_mode) || (status.st_mode & 07777) != socketMode)
        fail(Error(fmt::format("socket {} could not be restricted to its owner (mode {:o})", subject,
                               status.st_mode & 07777)));
    if (::listen(fd.get(), backlog) < 0) fail(SystemError("listen", errno, subject));
    return UnixListener(std::move(fd), subject);
}

std::optional<UnixSocket> UnixListener::accept(std::chrono::milliseconds timeout, const Waker* waker) {
    std::optional<FileDescriptor> connected = acceptConnection(fd_.get(), timeout, waker, path_);
    if (!connected) return std::nullopt;
    return UnixSocket::adopt(std::move(*connected));
}

bool removeStaleSocket(std::string_view path) {
    const std::string subject(path);
    struct stat status {};
    if (::lstat(subject.c_str(), &status) < 0) {
        if (errno == ENOENT) return false;
        throwErrno("lstat", subject);
    }
    if (!S_ISSOCK(status.st_mode))
        throw Error(fmt::format("refusing to remove {}: it is {}, not a socket", subject,
                                describeFileType(status.st_mode)));
    if (::unlink(subject.c_str()) < 0) {
        if (errno == ENOENT) return false;
        throwErrno("unlink", subject);
    }
    return true;
}

}  // namespace glim::sys
