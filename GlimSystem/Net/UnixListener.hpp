#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Net/Deadline.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <sys/socket.h>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace glim::sys {

// A listening SOCK_STREAM Unix socket whose file only its owner can open (mode 0600).
// The socket file stays after the listener closes; whoever owns the path decides when to remove
// it (removeStaleSocket).
class UnixListener {
public:
    // Binds path and listens. Never removes an existing file: bind then fails with EADDRINUSE.
    // Throws InvalidSocketPathError (before anything is created) or SystemError.
    static UnixListener listen(std::string_view path, int backlog = SOMAXCONN);

    // The next connection, or nullopt when the timeout (waitForever allowed) passes or the waker
    // fires. Aborted handshakes are skipped; running out of descriptors throws SystemError.
    std::optional<UnixSocket> accept(std::chrono::milliseconds timeout, const Waker* waker = nullptr);

    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }

private:
    UnixListener(FileDescriptor fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

    FileDescriptor fd_;
    std::string path_;
};

// Unlinks path when lstat says it is a socket and returns true; returns false when nothing is
// there. Anything else at the path (a file, a directory, a symlink) is left alone and throws an
// Error saying so. Says nothing about whether a listener still uses the socket.
bool removeStaleSocket(std::string_view path);

}  // namespace glim::sys
