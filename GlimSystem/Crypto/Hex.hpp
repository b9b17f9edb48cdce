#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace glim::sys {

// Lower-case hexadecimal, two digits per byte.
std::string hexEncode(std::span<const std::uint8_t> bytes);
std::string hexEncode(std::string_view bytes);

}  // namespace glim::sys
