#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glim::app {

// Outside text folded for one line: runs of white space and control or format characters become
// one space, none at either end; past `limit` characters (as a person counts them) it is cut,
// trimmed of spaces and tabs and ends in "…".
std::string singleLine(std::string_view text, std::size_t limit);

}  // namespace glim::app
