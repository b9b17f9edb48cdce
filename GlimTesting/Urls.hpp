#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "GlimSystem/Url/Url.hpp"

namespace glim::testing {

// A URL written out in a test; a typo fails the test loudly rather than producing an empty value.
inline sys::Url url(std::string_view text) {
    auto parsed = sys::parseUrl(text);
    if (!parsed) throw std::invalid_argument("not a URL: " + std::string(text));
    return *parsed;
}

}  // namespace glim::testing
