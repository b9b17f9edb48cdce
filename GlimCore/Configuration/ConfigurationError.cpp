/*
 * Turns a config location and a failure into an error whose sentence is composed in the factory
 * and handed through the private constructor to the Error base.
 */
#include "GlimCore/Configuration/ConfigurationError.hpp"

#include <fmt/format.h>

namespace glim {
namespace {

// A location that gives no file path is shown as its URL text, so the message still names it.
std::string locationPath(const sys::Url& url) {
    return sys::pathFromFileURL(url.text()).value_or(url.text());
}

}  // namespace

ConfigurationError ConfigurationError::malformed(sys::Url url, std::string underlying) {
    // Formatted before the return statement moves url and underlying away; argument order within
    // that call is unspecified, so formatting there could read moved-from values.
    std::string description =
        fmt::format("Config at {} could not be read: {}", locationPath(url), underlying);
    return ConfigurationError(Kind::malformed, std::move(url), std::move(underlying), std::move(description));
}

ConfigurationError ConfigurationError::notRegularFile(sys::Url url) {
    std::string description =
        fmt::format("Config at {} is not a regular file, so it was left as it is.", locationPath(url));
    return ConfigurationError(Kind::notRegularFile, std::move(url), std::string(), std::move(description));
}

ConfigurationError::ConfigurationError(Kind kind, sys::Url url, std::string underlying,
                                       std::string description)
    : Error(std::move(description)), kind_(kind), url_(std::move(url)), underlying_(std::move(underlying)) {}

}  // namespace glim
