#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Net/StreamIO.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace glim::sys {

// A connected TCP socket. Reads and writes wait through poll (see StreamIO); sends never raise
// SIGPIPE. Not for use from two threads at once.
class TcpStream {
public:
    // Connects to 127.0.0.1 on the port. Throws SystemError (ECONNREFUSED when nothing listens).
    static TcpStream connectLoopback(std::uint16_t port);
    static TcpStream adopt(FileDescriptor connected) { return TcpStream(std::move(connected)); }

    ReceiveOutcome receiveSome(std::string& into, std::size_t maxBytes, std::chrono::milliseconds timeout,
                               const Waker* waker = nullptr) {
        return sys::receiveSome(fd_.get(), into, maxBytes, timeout, waker);
    }
    void sendAll(std::string_view bytes, std::chrono::milliseconds timeout) {
        sys::sendAll(fd_.get(), bytes, timeout);
    }
    void shutdownWrite();

    int fd() const { return fd_.get(); }

private:
    explicit TcpStream(FileDescriptor fd) : fd_(std::move(fd)) {}

    FileDescriptor fd_;
};

}  // namespace glim::sys
