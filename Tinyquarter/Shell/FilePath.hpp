#pragma once

#include "GlimSystem/Url/Url.hpp"

#include <string>

namespace glim::app {

// The local path a file URL names; its path part as written when it is no file URL.
inline std::string filePath(const sys::Url& url) {
    return sys::pathFromFileURL(url.text()).value_or(url.path);
}

}  // namespace glim::app
