#include "GlimCore/Text/ControlCharacters.hpp"

#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim {

namespace {

// An ASCII byte is always a scalar of its own, and of ASCII only C0 and DEL are controls.
bool isKeptAscii(char byte) {
    return byte == '\t' || byte == '\n' || (byte >= 0x20 && byte != 0x7F);
}

}  // namespace

std::string removingControlCharacters(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        // Runs of kept ASCII go over whole, since most text is nothing else.
        std::size_t end = offset;
        while (end < text.size() && isKeptAscii(text[end])) ++end;
        result.append(text.substr(offset, end - offset));
        if (end == text.size()) break;
        const sys::DecodedScalar decoded = sys::decodeScalar(text, end);
        if (!sys::isControlOrFormat(decoded.scalar)) sys::appendUtf8(result, decoded.scalar);
        offset = end + decoded.length;
    }
    return result;
}

std::string spacingControlCharacters(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    sys::forEachScalar(text, [&result](char32_t scalar) {
        sys::appendUtf8(result, sys::isControlOrFormat(scalar) ? U' ' : scalar);
    });
    return result;
}

}  // namespace glim
