#pragma once

#include "GlimSystem/Net/Deadline.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <poll.h>

#include <chrono>
#include <span>

namespace glim::sys {

enum class PollInterest { readable, writable };

enum class PollOutcome {
    ready,
    woken,
    timedOut,
    // The peer hung up or the descriptor has an error. For readable interest this includes the
    // peer shutting down its writing side (POLLRDHUP), and wins over pending data: a parked client
    // that closes is reported as gone even if it sent bytes first.
    hangUp,
};

// Waits until fd has the interest, the waker has a pending wake (which wins over readiness and is
// left pending), or the timeout (waitForever allowed) passes. EINTR is retried against the same
// deadline.
PollOutcome pollWait(int fd, PollInterest interest, std::chrono::milliseconds timeout,
                     const Waker* waker = nullptr);

// For a loop that watches many descriptors at once: waits as poll(2) does, -1 for ever. A signal
// ends the wait early with nothing ready, as a timeout does, so the loop looks again. Throws
// SystemError.
void pollDescriptors(std::span<pollfd> fds, int timeoutMilliseconds);

}  // namespace glim::sys
