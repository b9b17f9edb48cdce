#pragma once

namespace glim::sys {

// Unicode character properties of single scalars, from ICU's tables.

// General category Cc (controls) or Cf (format characters such as U+00AD, U+200B, U+200D,
// U+FEFF): characters that draw nothing or move the cursor and so are unsafe to show raw.
bool isControlOrFormat(char32_t scalar);

// The White_Space property: spaces, tabs and every newline character.
bool isWhitespaceOrNewline(char32_t scalar);

// Space separators (Zs, which includes U+00A0 and U+3000) and the tab.
bool isHorizontalWhitespace(char32_t scalar);

// General categories P* (connector, dash, open, close, quote and other punctuation).
bool isPunctuation(char32_t scalar);

// U+000A through U+000D, U+0085, U+2028 and U+2029.
bool isNewline(char32_t scalar);

}  // namespace glim::sys
