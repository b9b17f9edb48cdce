#pragma once

#include <string>

namespace glim::app {

// "fix the build …" for a text of several lines: its first non-empty line, trimmed of spaces
// and tabs; the text itself otherwise.
std::string shortenedTitle(const std::string& text);

}  // namespace glim::app
