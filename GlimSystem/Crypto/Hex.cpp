/*
 * Writes each byte as two digits, high half first, so 0x0A becomes "0a"; the text overload views
 * its characters as unsigned bytes and delegates.
 */
#include "GlimSystem/Crypto/Hex.hpp"

namespace glim::sys {

std::string hexEncode(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::string hexEncode(std::string_view bytes) {
    return hexEncode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace glim::sys
