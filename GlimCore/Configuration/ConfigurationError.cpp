#include "GlimCore/Configuration/ConfigurationError.hpp"

#include <fmt/format.h>

namespace glim {
namespace {

std::string locationPath(const sys::Url& url) {
    return sys::pathFromFileURL(url.text()).value_or(url.text());
}

}  // namespace

ConfigurationError ConfigurationError::malformed(sys::Url url, std::string underlying) {
    return ConfigurationError(Kind::malformed, std::move(url), std::move(underlying));
}

ConfigurationError::ConfigurationError(Kind kind, sys::Url url, std::string underlying)
    : Error(fmt::format("Config at {} could not be read: {}", locationPath(url), underlying)),
      kind_(kind),
      url_(std::move(url)),
      underlying_(std::move(underlying)) {}

}  // namespace glim
