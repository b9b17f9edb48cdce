/*
 * Moves bytes and connections through descriptors within a time limit. receiveSome, sendAll and
 * acceptConnection try the system call first, go to pollWait only when it would block, and then
 * try again; readSome waits before its first read. Both readers share takeSome, which makes the
 * call through a functor and appends to the caller's string. Where a call loops, one Deadline set
 * at entry spans the retries, so signals and partial progress do not restart the timeout.
 */
#include "GlimSystem/Net/StreamIO.hpp"

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Net/Deadline.hpp"
#include "GlimSystem/Net/PollWait.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"

#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

namespace glim::sys {

namespace {

// Waits for `fd` to be readable; what the wait ended with instead, if it did. A hang-up may still
// leave bytes to read, so it counts as readable: the read tells end of stream apart.
std::optional<ReceiveOutcome> waitToRead(int fd, std::chrono::milliseconds timeout, const Waker* waker) {
    switch (pollWait(fd, PollInterest::readable, timeout, waker)) {
        case PollOutcome::timedOut:
            return ReceiveOutcome::timedOut;
        case PollOutcome::woken:
            return ReceiveOutcome::woken;
        case PollOutcome::ready:
        case PollOutcome::hangUp:
            break;
    }
    return std::nullopt;
}

// Reads with `take` (recv or read: a byte count, 0 at the end, -1 with errno), waiting through poll.
template <class Take>
ReceiveOutcome takeSome(int fd, std::string& into, std::size_t maxBytes, std::chrono::milliseconds timeout,
                        const Waker* waker, const char* call, Take take) {
    const Deadline deadline(timeout);
    // A request for 0 bytes would return 0, which is taken below for end of stream.
    const std::size_t want = std::max<std::size_t>(maxBytes, 1);
    for (;;) {
        const std::size_t had = into.size();
        into.resize(had + want);
        const ssize_t got = take(into.data() + had, want);
        // Saved first, since the resize below may change errno.
        const int code = errno;
        // Cuts the string back to what arrived: with 10 bytes held and 30 of 100 read it ends at
        // 40. On -1 it ends at 10 again, so a failed call leaves the caller's bytes as they were.
        into.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got > 0) return ReceiveOutcome::received;
        if (got == 0) return ReceiveOutcome::endOfStream;
        if (code == EINTR) continue;
        if (code != EAGAIN && code != EWOULDBLOCK) throw SystemError(call, code);
        if (const auto ended = waitToRead(fd, deadline.remaining(), waker)) return *ended;
    }
}

}  // namespace

ReceiveOutcome receiveSome(int fd, std::string& into, std::size_t maxBytes, std::chrono::milliseconds timeout,
                           const Waker* waker) {
    return takeSome(fd, into, maxBytes, timeout, waker, "recv",
                    [fd](char* at, std::size_t size) { return ::recv(fd, at, size, MSG_DONTWAIT); });
}

ReceiveOutcome readSome(int fd, std::string& into, std::size_t maxBytes, std::chrono::milliseconds timeout,
                        const Waker* waker) {
    // A blocking descriptor would hold the read, so it waits for readiness first.
    if (const auto ended = waitToRead(fd, timeout, waker)) return *ended;
    // The waiting is already done. With no time left, a non-blocking descriptor whose bytes
    // another reader took first ends with an outcome instead of a second wait.
    return takeSome(fd, into, maxBytes, std::chrono::milliseconds(0), waker, "read",
                    [fd](char* at, std::size_t size) { return ::read(fd, at, size); });
}

// The timeout covers the whole of bytes, not each send, and empty input returns without a call.
// When this throws, a first part may already be on its way, so sending everything again could
// repeat it.
void sendAll(int fd, std::string_view bytes, std::chrono::milliseconds timeout) {
    const Deadline deadline(timeout);
    std::size_t sent = 0;
    bool hungUp = false;
    while (sent < bytes.size()) {
        const ssize_t wrote =
            ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote >= 0) {
            sent += static_cast<std::size_t>(wrote);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) throwErrno("send");
        // A hang-up whose send still cannot proceed will never proceed.
        if (hungUp) throw SystemError("send", EPIPE);
        switch (pollWait(fd, PollInterest::writable, deadline.remaining())) {
            case PollOutcome::timedOut:
                throw SocketTimeoutError(fmt::format(
                    "timed out writing to a socket whose peer is not reading ({} of {} bytes sent)", sent,
                    bytes.size()));
            case PollOutcome::hangUp:
                // poll would go on reporting the hang-up at once. One more send either fails with
                // its own error or, if it would still block, ends the loop with EPIPE instead of
                // spinning.
                hungUp = true;
                break;
            case PollOutcome::woken:
            case PollOutcome::ready:
                break;
        }
    }
}

std::optional<FileDescriptor> acceptConnection(int listener, std::chrono::milliseconds timeout,
                                               const Waker* waker, std::string_view subject) {
    const Deadline deadline(timeout);
    for (;;) {
        // On Linux the new descriptor does not inherit the listener's non-blocking mode, so it
        // starts out blocking.
        const int connected = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connected >= 0) return FileDescriptor(connected);
        switch (errno) {
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                // Goes back to accept4 at once, while the break below leaves only the switch and
                // so reaches the poll.
                continue;
            case EAGAIN:
                break;
            default:
                throwErrno("accept", subject);
        }
        switch (pollWait(listener, PollInterest::readable, deadline.remaining(), waker)) {
            case PollOutcome::timedOut:
            case PollOutcome::woken:
                return std::nullopt;
            case PollOutcome::ready:
            case PollOutcome::hangUp:
                // Readiness is only a hint, as the connection may be gone by now; accept4 gives
                // the real answer.
                break;
        }
    }
}

}  // namespace glim::sys
