#pragma once

#include <string>
#include <string_view>

namespace glim::sys {

// Full Unicode lower-casing without language-specific rules (ICU's root locale): one
// scalar may become several, and a final capital sigma becomes ς. Ill-formed UTF-8 is
// decoded lossily first.
std::string lowercased(std::string_view text);

}  // namespace glim::sys
