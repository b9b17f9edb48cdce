/*
 * Parses accent colour text into a colour by trimming blanks, dropping one "#" and reading the
 * digits by hand.
 */
#include "Tinyquarter/QueuePopover/Common/HexColour.hpp"

#include "Tinyquarter/Palette/Colour.hpp"

#include <cstdint>

namespace glim::app {
namespace {

std::optional<std::uint32_t> hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace

std::optional<QColor> colourFromHexString(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.starts_with('#')) text.remove_prefix(1);
    // Checked before the sign is read, so a sign takes one of the six places. It also guarantees
    // that front() below has a character.
    if (text.size() != 6) return std::nullopt;
    // A sign is read as the signed parse reads it: "-" gives the low 24 bits of the negation.
    bool negative = false;
    std::string_view digits = text;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const std::optional<std::uint32_t> digit = hexDigit(c);
        if (!digit) return std::nullopt;
        // At most six digits are read, so the value stays within 24 bits and cannot overflow.
        value = value * 16 + *digit;
    }
    // For "-00001" the value 1 becomes 0xFFFFFF: two's complement negation, cut to 24 bits.
    if (negative) value = (~value + 1) & 0xFFFFFFu;
    return fromRgb(value);
}

}  // namespace glim::app
