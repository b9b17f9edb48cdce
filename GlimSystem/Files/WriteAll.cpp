#include "GlimSystem/Files/WriteAll.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <unistd.h>

#include <cerrno>

namespace glim::sys {

void writeAll(int fd, std::string_view bytes, std::string_view subject) {
    if (!tryWriteAll(fd, bytes)) throwErrno("write", subject);
}

bool tryWriteAll(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace glim::sys
