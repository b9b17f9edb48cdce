#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Net/TcpStream.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

namespace glim::sys {

// A TCP socket listening on 127.0.0.1 on a port the system picks, close-on-exec, so only programs
// on this machine can reach it and no child inherits it.
class LoopbackListener {
public:
    // Throws SystemError.
    static LoopbackListener listen(int backlog);

    std::uint16_t port() const { return port_; }

    // The next connection, or nothing when the timeout (waitForever allowed) passes or the waker fires.
    std::optional<TcpStream> accept(std::chrono::milliseconds timeout, const Waker* waker = nullptr);

private:
    LoopbackListener(FileDescriptor fd, std::uint16_t port) : fd_(std::move(fd)), port_(port) {}

    FileDescriptor fd_;
    std::uint16_t port_;
};

}  // namespace glim::sys
