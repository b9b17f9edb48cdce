/*
 * Opens client connections to a loopback port and closes the sending half of a stream.
 */
#include "GlimSystem/Net/TcpStream.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cerrno>

namespace glim::sys {

TcpStream TcpStream::connectLoopback(std::uint16_t port) {
    // Left blocking so that connect itself waits for the result; a non-blocking socket would give
    // EINPROGRESS, which the loop below throws.
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.isOpen()) throwErrno("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINTR) throwErrno("connect", "127.0.0.1");
    }
    return TcpStream(std::move(fd));
}

// Receiving still works afterwards, so a reply can be read to its end.
void TcpStream::shutdownWrite() {
    if (::shutdown(fd_.get(), SHUT_WR) < 0) throwErrno("shutdown");
}

}  // namespace glim::sys
