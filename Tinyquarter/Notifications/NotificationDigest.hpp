#pragma once

#include <string>
#include <string_view>

namespace glim::app {

// FNV-1a over the text's bytes, in lowercase hexadecimal without leading zeros: short, stable
// notification identifiers that reveal nothing of the text.
std::string notificationDigest(std::string_view text);

}  // namespace glim::app
