#pragma once

#include <string>
#include <string_view>

namespace glim::codex {

// Whether the scalar is white space that does not break a line: tabs, spaces and the space
// separators, the no-break space among them.
bool isBlank(char32_t scalar);
// The text without blanks at both ends; line breaks stay.
std::string trimmedBlanks(std::string_view text);

}  // namespace glim::codex
