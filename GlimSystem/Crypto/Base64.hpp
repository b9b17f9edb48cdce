#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace glim::sys {

// Standard alphabet (RFC 4648 section 4) with '=' padding.
std::string base64Encode(std::string_view bytes);
std::string base64Encode(std::span<const std::uint8_t> bytes);

// Strict inverse of base64Encode: padding required, no whitespace, no stray bits.
// nullopt for anything else.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace glim::sys
