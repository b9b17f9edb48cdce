#pragma once

#include <string>

namespace glim::app {

// The first line with content, trimmed of horizontal whitespace; the text unchanged when no
// line has any.
std::string firstLine(const std::string& text);

}  // namespace glim::app
