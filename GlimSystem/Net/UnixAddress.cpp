/*
 * Checks a path and packs it into the address form that bind and connect take.
 */
#include "GlimSystem/Net/UnixAddress.hpp"

#include <cstddef>
#include <cstring>

#include <fmt/format.h>

namespace glim::sys {

UnixAddress UnixAddress::forPath(std::string_view path) {
    if (path.empty()) throw InvalidSocketPathError("socket path is empty");
    // The name would end at the first NUL, so a path of a, NUL, b would reach the file a.
    if (path.find('\0') != std::string_view::npos)
        throw InvalidSocketPathError("socket path contains a NUL byte");
    if (path.size() > maxPathBytes)
        throw InvalidSocketPathError(fmt::format("socket path is too long ({} bytes, at most {}): {}",
                                                 path.size(), maxPathBytes, path));
    UnixAddress result;
    result.address.sun_family = AF_UNIX;
    std::memcpy(result.address.sun_path, path.data(), path.size());
    // The 1 counts the terminating NUL, already there because address starts zeroed: /a gives the
    // offset plus 3.
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return result;
}

}  // namespace glim::sys
