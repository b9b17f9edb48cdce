#pragma once

#include <string>
#include <string_view>

namespace glim::sys {

// Makes a new directory "<pathPrefix>XXXXXX", the X's replaced so that no existing entry is
// adopted, with mode 0700, and returns its path. Its owner decides when it goes. Throws SystemError.
std::string makeUniqueDirectory(std::string_view pathPrefix);

}  // namespace glim::sys
