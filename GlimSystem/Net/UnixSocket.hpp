#pragma once

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Net/Deadline.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <sys/types.h>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace glim::sys {

// The process on the other end of a Unix socket, as the kernel recorded it at connect time.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;

    bool operator==(const PeerCredentials&) const = default;
};

// What one readLine call produced.
struct LineRead {
    enum class Status {
        // text is the line, without its LF.
        line,
        // The peer closed its writing side. text holds the bytes it sent after its last LF (empty
        // after a clean close); later calls report endOfStream with empty text.
        endOfStream,
        // Nothing complete arrived in time, or the waker fired; bytes read so far stay buffered.
        timedOut,
        woken,
    };

    Status status = Status::timedOut;
    std::string text;

    bool operator==(const LineRead&) const = default;
};

// The peer sent more than the allowed bytes without an LF. The stream is out of step: drop the
// connection.
class LineTooLongError : public Error {
public:
    explicit LineTooLongError(std::size_t maxBytes);

    std::size_t maxBytes() const { return maxBytes_; }

private:
    std::size_t maxBytes_;
};

// A connect or write did not finish before its deadline.
class SocketTimeoutError : public Error {
public:
    using Error::Error;
};

// Nothing listens at the path: no socket file (ENOENT) or nobody accepting on it (ECONNREFUSED).
class NoListenerError : public Error {
public:
    NoListenerError(std::string path, int code);

    const std::string& path() const { return path_; }
    int code() const { return code_; }

private:
    std::string path_;
    int code_;
};

// A connected SOCK_STREAM Unix socket. Every receive and send is non-blocking at the call
// (MSG_DONTWAIT) and waits through poll, so the descriptor's own blocking mode does not matter
// and can be left blocking for a child process that inherits it. Sends use MSG_NOSIGNAL: a
// vanished peer is an EPIPE error, never SIGPIPE. Not for use from two threads at once.
class UnixSocket {
public:
    static constexpr std::chrono::milliseconds defaultSendTimeout{5000};

    // Throws InvalidSocketPathError, NoListenerError, SocketTimeoutError (the listener's backlog
    // stayed full until the deadline) or SystemError.
    static UnixSocket connect(std::string_view path, std::chrono::milliseconds timeout);
    // Two connected ends (blocking descriptors, close-on-exec), e.g. one for a child's stdin.
    static std::pair<UnixSocket, UnixSocket> pair();
    // Takes ownership of an already connected socket.
    static UnixSocket adopt(FileDescriptor connected) { return UnixSocket(std::move(connected)); }

    // Reads up to the first LF; maxBytes bounds the line without its LF. Bytes read past the LF
    // are kept for the next call. Throws LineTooLongError or SystemError.
    LineRead readLine(std::size_t maxBytes, std::chrono::milliseconds timeout, const Waker* waker = nullptr);

    // Sends every byte or throws: SocketTimeoutError when the peer stops reading and the deadline
    // passes, SystemError (EPIPE, ECONNRESET) when it went away.
    void writeAll(std::string_view bytes, std::chrono::milliseconds timeout);
    // Same, bounded by the send timeout.
    void writeAll(std::string_view bytes) { writeAll(bytes, sendTimeout_); }
    // The deadline writeAll(bytes) uses. Our sends never block, so this is our own limit rather
    // than SO_SNDTIMEO, which would also bind a child that inherits the descriptor.
    void setSendTimeout(std::chrono::milliseconds timeout) { sendTimeout_ = timeout; }

    PeerCredentials peerCredentials() const;
    void shutdownWrite();

    int fd() const { return fd_.get(); }

private:
    explicit UnixSocket(FileDescriptor fd) : fd_(std::move(fd)) {}

    FileDescriptor fd_;
    std::string buffer_;
    // Bytes of buffer_ already searched for an LF.
    std::size_t scanned_ = 0;
    std::chrono::milliseconds sendTimeout_ = defaultSendTimeout;
};

}  // namespace glim::sys
