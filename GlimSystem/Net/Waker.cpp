/*
 * Wraps a non-blocking eventfd counter: wake() adds one to it, which makes the descriptor
 * readable, and a single read in drain() sets it back to zero, however many wakes had piled up.
 */
#include "GlimSystem/Net/Waker.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>

namespace glim::sys {

Waker Waker::create() {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) throwErrno("eventfd");
    return Waker(FileDescriptor(fd));
}

void Waker::wake() const {
    const std::uint64_t one = 1;
    while (::write(fd_.get(), &one, sizeof one) < 0) {
        if (errno == EINTR) continue;
        // EAGAIN: the counter is saturated, so a wake is already pending.
        if (errno == EAGAIN) return;
        throwErrno("write", "eventfd");
    }
}

void Waker::drain() const {
    std::uint64_t count = 0;
    while (::read(fd_.get(), &count, sizeof count) < 0) {
        if (errno == EINTR) continue;
        // The counter was already zero, so there is nothing to clear.
        if (errno == EAGAIN) return;
        throwErrno("read", "eventfd");
    }
}

}  // namespace glim::sys
