#pragma once

#include <cstddef>
#include <string_view>

namespace glim::sys {

// Lengths as UTF-16 counts them (a scalar past U+FFFF takes two units), for limits set in that
// measure. Ill-formed bytes count as the U+FFFD they decode to.
std::size_t utf16Length(std::string_view text);

// The longest leading part of the text within `limit` units that ends at a scalar boundary.
std::string_view prefixWithinUtf16Units(std::string_view text, std::size_t limit);

}  // namespace glim::sys
