#pragma once

#include "GlimSystem/Core/Error.hpp"

#include <cstddef>
#include <string>

namespace glim::sys {

// The file holds more than the caller is willing to read.
class FileTooLargeError : public Error {
public:
    FileTooLargeError(std::string path, std::size_t limit);

    const std::string& path() const { return path_; }
    std::size_t limit() const { return limit_; }

private:
    std::string path_;
    std::size_t limit_;
};

// The whole file, at most maxBytes of it. Reads until end of file rather than trusting the
// reported size, so files that report 0 (as under /proc) come back whole. Throws
// FileTooLargeError past the cap, SystemError for anything else.
std::string readFile(const std::string& path, std::size_t maxBytes);

}  // namespace glim::sys
