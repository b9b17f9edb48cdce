#pragma once

#include <string>

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {

// config.json exists but does not hold a configuration.
class ConfigurationError : public Error {
public:
    enum class Kind { malformed };

    // "Config at <path> could not be read: <underlying>".
    static ConfigurationError malformed(sys::Url url, std::string underlying);

    Kind kind() const { return kind_; }
    const sys::Url& url() const { return url_; }
    // What the parser found wrong.
    const std::string& underlying() const { return underlying_; }

private:
    ConfigurationError(Kind kind, sys::Url url, std::string underlying);

    Kind kind_;
    sys::Url url_;
    std::string underlying_;
};

}  // namespace glim
