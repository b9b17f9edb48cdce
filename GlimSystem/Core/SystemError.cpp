/*
 * Builds the sentence for a failed call from its name, an optional subject and strerror's text.
 */
#include "GlimSystem/Core/SystemError.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace glim::sys {

SystemError::SystemError(std::string_view call, int code)
    : Error(fmt::format("{}: {}", call, std::strerror(code))), call_(call), code_(code) {}

SystemError::SystemError(std::string_view call, int code, std::string_view subject)
    : Error(fmt::format("{} {}: {}", call, subject, std::strerror(code))), call_(call), code_(code) {}

void throwErrno(std::string_view call) {
    // errno is read only here, so nothing that can change it may run between the failed call and
    // this one.
    throw SystemError(call, errno);
}

void throwErrno(std::string_view call, std::string_view subject) {
    throw SystemError(call, errno, subject);
}

}  // namespace glim::sys
