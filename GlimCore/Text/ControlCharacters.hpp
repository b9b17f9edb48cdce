#pragma once

#include <string>
#include <string_view>

namespace glim {

// The text without any control or format character (Unicode categories Cc and Cf) except tab
// and line feed; everything else keeps its order. Ill-formed UTF-8 comes out as U+FFFD.
std::string removingControlCharacters(std::string_view text);

// The text on one line: every control or format character, tab and line feed included, becomes a
// space.
std::string spacingControlCharacters(std::string_view text);

}  // namespace glim
