/*
 * Measures and cuts UTF-8 text by its UTF-16 length in one forward pass over decoded scalars,
 * without building a UTF-16 copy.
 */
#include "GlimSystem/Text/Utf16Units.hpp"

#include "GlimSystem/Text/Utf8.hpp"

namespace glim::sys {
namespace {

std::size_t unitsOf(char32_t scalar) {
    return scalar > 0xFFFF ? 2 : 1;
}

}  // namespace

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    forEachScalar(text, [&](char32_t scalar) { units += unitsOf(scalar); });
    return units;
}

std::string_view prefixWithinUtf16Units(std::string_view text, std::size_t limit) {
    std::size_t units = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedScalar decoded = decodeScalar(text, offset);
        units += unitsOf(decoded.scalar);
        // The scalar that overshoots is left out whole: with limit 2, "a" followed by U+1F600
        // reaches 3 units, so "a" is returned.
        if (units > limit) return text.substr(0, offset);
        offset += decoded.length;
    }
    return text;
}

}  // namespace glim::sys
