#pragma once

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Core/SystemError.hpp"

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

// Something other than a regular file stands at the path (a named pipe, a device, a folder, a
// socket). A SystemError, so that callers that pass an unreadable file on pass this on too.
class NotRegularFileError : public SystemError {
public:
    NotRegularFileError(std::string path, std::string_view kind);

    const std::string& path() const { return path_; }
    // The sentence a person reads, in place of the call's.
    const char* what() const noexcept override { return sentence_.c_str(); }

private:
    std::string path_;
    std::string sentence_;
};

// The whole file, at most maxBytes of it. Reads until end of file rather than trusting the
// reported size, so files that report 0 (as under /proc) come back whole. Only a regular file is
// read: a named pipe another program holds open, or a device, would keep the read waiting, so
// anything else is refused at once with NotRegularFileError, and said in the log the first time a
// path is refused. Throws FileTooLargeError past the cap, SystemError for anything else.
std::string readFile(const std::string& path, std::size_t maxBytes);

}  // namespace glim::sys
