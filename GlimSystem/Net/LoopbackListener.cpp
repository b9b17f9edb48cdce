#include "GlimSystem/Net/LoopbackListener.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace glim::sys {

LoopbackListener LoopbackListener::listen(int backlog) {
    // acceptConnection tries accept before it polls, so a blocking listener would hold that call
    // past its timeout.
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.isOpen()) throwErrno("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throwErrno("bind", "127.0.0.1");
    if (::listen(fd.get(), backlog) != 0) throwErrno("listen", "127.0.0.1");
    socklen_t length = sizeof address;
    // bind replaced port 0 with a real one. getsockname overwrites address with it, in network
    // byte order, hence the ntohs below.
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throwErrno("getsockname");
    return LoopbackListener(std::move(fd), ntohs(address.sin_port));
}

std::optional<TcpStream> LoopbackListener::accept(std::chrono::milliseconds timeout, const Waker* waker) {
    std::optional<FileDescriptor> connected = acceptConnection(fd_.get(), timeout, waker, "127.0.0.1");
    if (!connected) return std::nullopt;
    return TcpStream::adopt(std::move(*connected));
}

}  // namespace glim::sys
