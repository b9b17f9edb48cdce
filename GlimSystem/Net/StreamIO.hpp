#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reads, writes and accepts on stream sockets of any family. Each call is non-blocking at the call
// (MSG_DONTWAIT, a non-blocking listener) and waits through poll, so the descriptor's own mode does
// not matter.

namespace glim::sys {

enum class ReceiveOutcome {
    received,     // at least one byte was appended
    endOfStream,  // the peer closed its writing side and every byte before that has been read
    timedOut,
    woken,
};

// Appends at most maxBytes (at least one) of what the peer sent to `into`, waiting up to the
// timeout (waitForever allowed) for the first byte. Throws SystemError (ECONNRESET and the like).
ReceiveOutcome receiveSome(int fd, std::string& into, std::size_t maxBytes, std::chrono::milliseconds timeout,
                           const Waker* waker = nullptr);

// The same for a descriptor of any kind, a pipe from a child among them.
ReceiveOutcome readSome(int fd, std::string& into, std::size_t maxBytes, std::chrono::milliseconds timeout,
                        const Waker* waker = nullptr);

// Sends every byte with MSG_NOSIGNAL, so a vanished peer is EPIPE and never SIGPIPE. Throws
// SocketTimeoutError when the peer stops reading until the deadline, SystemError when it went away.
void sendAll(int fd, std::string_view bytes, std::chrono::milliseconds timeout);

// The next connection on a listening socket, close-on-exec, or nothing when the timeout passes or
// the waker fires. Aborted handshakes are skipped; running out of descriptors throws SystemError.
std::optional<FileDescriptor> acceptConnection(int listener, std::chrono::milliseconds timeout,
                                               const Waker* waker, std::string_view subject);

}  // namespace glim::sys
