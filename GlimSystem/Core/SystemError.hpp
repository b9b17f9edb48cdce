#pragma once

#include "GlimSystem/Core/Error.hpp"

#include <string>
#include <string_view>

namespace glim::sys {

// A failed system call: carries the call's name and errno, so the man page stays the
// documentation and callers can branch on the code.
class SystemError : public Error {
public:
    SystemError(std::string_view call, int code);
    SystemError(std::string_view call, int code, std::string_view subject);

    const std::string& call() const { return call_; }
    int code() const { return code_; }

private:
    std::string call_;
    int code_;
};

// Throws SystemError for the current errno.
[[noreturn]] void throwErrno(std::string_view call);
[[noreturn]] void throwErrno(std::string_view call, std::string_view subject);

}  // namespace glim::sys
