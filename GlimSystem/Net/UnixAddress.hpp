#pragma once

#include "GlimSystem/Core/Error.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <string_view>

namespace glim::sys {

// A path that cannot name a Unix socket: empty, holding a NUL byte, or too long for sun_path.
class InvalidSocketPathError : public Error {
public:
    using Error::Error;
};

// A filesystem socket address. Built only from a path that fits, so bind and connect never see a
// silently truncated name.
struct UnixAddress {
    // sun_path holds the path and its terminating NUL.
    static constexpr std::size_t maxPathBytes = sizeof(sockaddr_un::sun_path) - 1;

    sockaddr_un address{};
    socklen_t length = 0;

    // Throws InvalidSocketPathError.
    static UnixAddress forPath(std::string_view path);

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

}  // namespace glim::sys
