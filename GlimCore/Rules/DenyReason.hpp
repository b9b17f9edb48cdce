#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The check of a reason the owner types when denying a request.
namespace glim::DenyReason {

inline constexpr std::size_t maximumLength = 1000;  // characters (grapheme clusters)

// Shown when a typed reason is refused.
inline constexpr std::string_view requirement = "Enter a single-line reason of 1\u20131,000 characters.";

// The reason to send: the text trimmed of white space and newlines, or nothing when that is
// empty, longer than maximumLength, not single-line or not valid UTF-8.
std::optional<std::string> validated(std::string_view text);

// No newline and no control or format character other than the zero-width non-joiner and
// joiner, which emoji sequences and some scripts need.
bool isSingleLine(std::string_view text);

}  // namespace glim::DenyReason
