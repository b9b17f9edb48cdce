/*
 * Puts deadlines and wake-ups around poll. pollWait watches one descriptor and an optional waker,
 * looping until it can sort what happened into a single PollOutcome. pollDescriptors makes one
 * pass over a set the caller keeps.
 */
#include "GlimSystem/Net/PollWait.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <poll.h>
#include <cerrno>
#include <climits>

namespace glim::sys {

namespace {

int pollTimeout(const Deadline& deadline) {
    const auto remaining = deadline.remaining();
    if (remaining == waitForever) return -1;
    // Clamping keeps a long wait within poll's int: 3,000,000,000 ms becomes 2,147,483,647, and
    // pollWait's loop waits out the rest.
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(remaining.count(), INT_MAX));
}

}  // namespace

PollOutcome pollWait(int fd, PollInterest interest, std::chrono::milliseconds timeout, const Waker* waker) {
    const Deadline deadline(timeout);
    const bool readable = interest == PollInterest::readable;
    pollfd fds[2] = {
        {fd, static_cast<short>(readable ? (POLLIN | POLLRDHUP) : POLLOUT), 0},
        {waker ? waker->fd() : -1, POLLIN, 0},
    };
    const nfds_t count = waker ? 2 : 1;
    for (;;) {
        const int ready = ::poll(fds, count, pollTimeout(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            throwErrno("poll");
        }
        // After a clamped wait poll returns 0 before the deadline, so the clock decides whether
        // time is up.
        if (ready == 0) {
            if (deadline.hasPassed()) return PollOutcome::timedOut;
            continue;
        }
        if (waker && (fds[1].revents & POLLIN)) return PollOutcome::woken;
        const short events = fds[0].revents;
        if (events & POLLNVAL) throw SystemError("poll", EBADF);
        if (events & (POLLHUP | POLLERR)) return PollOutcome::hangUp;
        if (readable && (events & POLLRDHUP)) return PollOutcome::hangUp;
        if (events & (readable ? POLLIN : POLLOUT)) return PollOutcome::ready;
    }
}

void pollDescriptors(std::span<pollfd> fds, int timeoutMilliseconds) {
    if (::poll(fds.data(), fds.size(), timeoutMilliseconds) >= 0) return;
    if (errno != EINTR) throwErrno("poll");
    // An interrupted poll can leave revents from the caller's previous round, which would read as
    // fresh events.
    for (pollfd& entry : fds) entry.revents = 0;
}

}  // namespace glim::sys
