/*
 * Connects Unix stream sockets and reads LF-ended lines from them. connect retries while the
 * listener's backlog is full and turns the errors that mean nobody is there into NoListenerError.
 * readLine works on buffer_, which outlives the call: recv appends to it, complete lines are cut
 * from its front, and a timeout or wake leaves the rest for the next call. scanned_ belongs to
 * buffer_ and goes back to 0 whenever bytes leave the front. Writing is handed to sendAll.
 */
#include "GlimSystem/Net/UnixSocket.hpp"

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Net/PollWait.hpp"
#include "GlimSystem/Net/StreamIO.hpp"
#include "GlimSystem/Net/UnixAddress.hpp"

#include <sys/socket.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

namespace glim::sys {

namespace {

constexpr std::size_t readChunkBytes = 64 * 1024;

// A full backlog gives no readiness to poll for; retry at a short, growing interval.
constexpr std::chrono::milliseconds firstConnectRetry{1};
constexpr std::chrono::milliseconds longestConnectRetry{20};

}  // namespace

LineTooLongError::LineTooLongError(std::size_t maxBytes)
    : Error(fmt::format("line is longer than {} bytes without a line feed", maxBytes)), maxBytes_(maxBytes) {}

// The base is built before the members, so the message reads path before it is moved into path_.
NoListenerError::NoListenerError(std::string path, int code)
    : Error(fmt::format("nothing is listening on the socket {} ({})", path, std::strerror(code))),
      path_(std::move(path)),
      code_(code) {}

UnixSocket UnixSocket::connect(std::string_view path, std::chrono::milliseconds timeout) {
    const UnixAddress address = UnixAddress::forPath(path);
    const Deadline deadline(timeout);
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.isOpen()) throwErrno("socket");
    auto retry = firstConnectRetry;
    for (;;) {
        if (::connect(fd.get(), address.get(), address.length) == 0) return UnixSocket(std::move(fd));
        const int code = errno;
        if (code == EINTR) continue;
        if (code == ECONNREFUSED || code == ENOENT) throw NoListenerError(std::string(path), code);
        if (code == EINPROGRESS) break;
        if (code != EAGAIN) throw SystemError("connect", code, path);
        // Checked only after a failed attempt, so even a zero timeout gets one try.
        if (deadline.hasPassed())
            throw SocketTimeoutError(
                fmt::format("timed out connecting to the socket {}: its listener is not accepting", path));
        // The pauses run 1, 2, 4, 8, 16 and then 20 ms, each cut to the time left so that the
        // sleep does not outlast the deadline.
        std::this_thread::sleep_for(std::min(retry, deadline.remaining()));
        retry = std::min(retry * 2, longestConnectRetry);
    }
    // Unix sockets finish connect at once on Linux; this covers a kernel that defers it.
    switch (pollWait(fd.get(), PollInterest::writable, deadline.remaining())) {
        case PollOutcome::timedOut:
            throw SocketTimeoutError(fmt::format("timed out connecting to the socket {}", path));
        // A hang-up goes on as well: poll says only that the attempt ended, and SO_ERROR below
        // says how.
        case PollOutcome::woken:
        case PollOutcome::ready:
        case PollOutcome::hangUp:
            break;
    }
    int code = 0;
    socklen_t length = sizeof code;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &code, &length) < 0)
        throwErrno("getsockopt", "SO_ERROR");
    if (code == ECONNREFUSED || code == ENOENT) throw NoListenerError(std::string(path), code);
    if (code != 0) throw SystemError("connect", code, path);
    return UnixSocket(std::move(fd));
}

std::pair<UnixSocket, UnixSocket> UnixSocket::pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0) throwErrno("socketpair");
    return {UnixSocket(FileDescriptor(fds[0])), UnixSocket(FileDescriptor(fds[1]))};
}

LineRead UnixSocket::readLine(std::size_t maxBytes, std::chrono::milliseconds timeout, const Waker* waker) {
    const Deadline deadline(timeout);
    for (;;) {
        // Starting at scanned_ saves searching old bytes again when a line comes in many pieces.
        // An LF at index maxBytes is accepted, as the line before it is then exactly maxBytes
        // long.
        const std::size_t newline = buffer_.find('\n', scanned_);
        if (newline != std::string::npos && newline <= maxBytes) {
            LineRead result{LineRead::Status::line, buffer_.substr(0, newline)};
            buffer_.erase(0, newline + 1);
            scanned_ = 0;
            return result;
        }
        // An LF found beyond the cap ends here too, since the buffer then holds more than maxBytes
        // bytes.
        if (buffer_.size() > maxBytes) {
            buffer_.clear();
            scanned_ = 0;
            throw LineTooLongError(maxBytes);
        }
        // The size is now at most maxBytes, so the subtraction below cannot wrap. With a cap of 10
        // and 4 bytes held, want is 7: room for the other 6 and the LF. Adding 1 after the min
        // keeps a huge maxBytes from overflowing.
        scanned_ = buffer_.size();

        // Reading no further than one byte past the cap keeps memory bounded by maxBytes.
        const std::size_t want = std::min(readChunkBytes - 1, maxBytes - buffer_.size()) + 1;
        const std::size_t had = buffer_.size();
        buffer_.resize(had + want);
        const ssize_t got = ::recv(fd_.get(), buffer_.data() + had, want, MSG_DONTWAIT);
        const int code = errno;
        buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got > 0) continue;
        if (got == 0) {
            LineRead result{LineRead::Status::endOfStream, std::move(buffer_)};
            // A moved-from string has no promised content, and later calls must find it empty.
            buffer_.clear();
            scanned_ = 0;
            return result;
        }
        if (code == EINTR) continue;
        if (code != EAGAIN && code != EWOULDBLOCK) throw SystemError("recv", code);

        // Reached only once recv has run dry, so bytes already here are used before the waker is
        // looked at.
        switch (pollWait(fd_.get(), PollInterest::readable, deadline.remaining(), waker)) {
            case PollOutcome::timedOut:
                return {LineRead::Status::timedOut, {}};
            case PollOutcome::woken:
                return {LineRead::Status::woken, {}};
            case PollOutcome::ready:
            case PollOutcome::hangUp:
                // A hang-up may still leave bytes to read; recv tells end of stream apart.
                break;
        }
    }
}

void UnixSocket::writeAll(std::string_view bytes, std::chrono::milliseconds timeout) {
    sendAll(fd_.get(), bytes, timeout);
}

PeerCredentials UnixSocket::peerCredentials() const {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // For a socket from pair, this names the process that created the pair.
    if (::getsockopt(fd_.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) < 0)
        throwErrno("getsockopt", "SO_PEERCRED");
    return {credentials.pid, credentials.uid, credentials.gid};
}

// Ends only the sending direction: the peer reads end of stream, while readLine here can still
// take its answer.
void UnixSocket::shutdownWrite() {
    if (::shutdown(fd_.get(), SHUT_WR) < 0) throwErrno("shutdown");
}

}  // namespace glim::sys
