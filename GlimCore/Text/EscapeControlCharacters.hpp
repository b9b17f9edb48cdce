#pragma once

#include <string>
#include <string_view>

namespace glim {

enum class TabsAndLineFeeds { escape, keep };

// Harness-supplied text made safe to draw or store: every control or format character (Unicode
// general categories Cc and Cf, which include the zero-width and bidirectional marks) is written as
// "\u{", its scalar value in lower-case hexadecimal and "}". A carriage return is always escaped.
// Ill-formed UTF-8 comes out as U+FFFD, so the result is always valid UTF-8.
std::string escapeControlCharacters(std::string_view text, TabsAndLineFeeds tabsAndLineFeeds);

}  // namespace glim
