#pragma once

#include <string_view>
#include <vector>

namespace glim {

// The pieces between separators, empty ones kept, so n separators give n + 1 pieces; the views
// point into text.
std::vector<std::string_view> piecesBetween(std::string_view text, char separator);

}  // namespace glim
