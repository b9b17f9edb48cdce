#pragma once

#include <string_view>

namespace glim::sys {

// write(2) until every byte is out, EINTR retried; a write that takes nothing fails as EIO. Throws
// SystemError("write", errno, subject).
void writeAll(int fd, std::string_view bytes, std::string_view subject);
// The same without a throw, where one costs more than the write (the relay's path): false, errno
// set, when not every byte went out.
bool tryWriteAll(int fd, std::string_view bytes) noexcept;

}  // namespace glim::sys
