#include "GlimSystem/Text/Trim.hpp"

#include "GlimSystem/Text/CharacterProperties.hpp"

namespace glim::sys {

namespace {

bool isAsciiSpace(char byte) {
    return (byte >= 0x09 && byte <= 0x0D) || byte == ' ';
}

bool isAscii(char byte) {
    return static_cast<unsigned char>(byte) < 0x80;
}

}  // namespace

std::string trimmed(std::string_view text) {
    // An ASCII byte is a scalar of its own, so when both ends past the ASCII spaces are plain
    // ASCII the middle needs no decoding; most text is like that.
    std::size_t start = 0;
    while (start < text.size() && isAsciiSpace(text[start])) ++start;
    std::size_t end = text.size();
    while (end > start && isAsciiSpace(text[end - 1])) --end;
    if (start == end) return {};
    if (isAscii(text[start]) && isAscii(text[end - 1])) return std::string(text.substr(start, end - start));
    return trimmed(text, isWhitespaceOrNewline);
}

}  // namespace glim::sys
