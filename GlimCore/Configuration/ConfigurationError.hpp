#pragma once

#include <string>

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {

// config.json exists but does not hold a configuration.
class ConfigurationError : public Error {
public:
    enum class Kind { malformed, notRegularFile };

    // "Config at <path> could not be read: <underlying>".
    static ConfigurationError malformed(sys::Url url, std::string underlying);
    // A FIFO, device or directory, after links: reading one could wait forever.
    static ConfigurationError notRegularFile(sys::Url url);

    Kind kind() const { return kind_; }
    const sys::Url& url() const { return url_; }
    // What the parser found wrong; empty for a file that is not a regular one.
    const std::string& underlying() const { return underlying_; }

private:
    ConfigurationError(Kind kind, sys::Url url, std::string underlying, std::string description);

    Kind kind_;
    sys::Url url_;
    std::string underlying_;
};

}  // namespace glim
