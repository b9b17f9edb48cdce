#include "GlimCore/Text/EscapeControlCharacters.hpp"

#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <cstdint>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

namespace glim {
namespace {

// Printable ASCII, and a kept tab or line feed, is copied as it is; most text is all of it.
bool copiedAsIs(char byte, TabsAndLineFeeds tabsAndLineFeeds) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x20 && value < 0x7F) return true;
    return tabsAndLineFeeds == TabsAndLineFeeds::keep && (byte == '\t' || byte == '\n');
}

// Where printable ASCII from `offset` ends, eight bytes at a time: a byte below 0x20 sets its high
// bit in the first test, one above 0x7E in the second.
std::size_t printableAsciiEnd(std::string_view text, std::size_t offset) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highBits = 0x8080808080808080;
    while (offset + sizeof(std::uint64_t) <= text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + offset, sizeof word);
        const std::uint64_t below = (word - ones * 0x20) & ~word & highBits;
        const std::uint64_t above = ((word + ones) | word) & highBits;
        if ((below | above) != 0) break;
        offset += sizeof word;
    }
    return offset;
}

std::size_t copiedEnd(std::string_view text, std::size_t offset, TabsAndLineFeeds tabsAndLineFeeds) {
    for (;;) {
        offset = printableAsciiEnd(text, offset);
        if (offset == text.size() || !copiedAsIs(text[offset], tabsAndLineFeeds)) return offset;
        ++offset;
    }
}

}  // namespace

std::string escapeControlCharacters(std::string_view text, TabsAndLineFeeds tabsAndLineFeeds) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        if (const std::size_t end = copiedEnd(text, offset, tabsAndLineFeeds); end > offset) {
            result.append(text.substr(offset, end - offset));
            offset = end;
            continue;
        }
        const sys::DecodedScalar decoded = sys::decodeScalar(text, offset);
        const char32_t scalar = decoded.scalar;
        const bool kept = tabsAndLineFeeds == TabsAndLineFeeds::keep && (scalar == U'\t' || scalar == U'\n');
        if (!kept && sys::isControlOrFormat(scalar)) {
            fmt::format_to(std::back_inserter(result), "\\u{{{:x}}}", static_cast<std::uint32_t>(scalar));
        } else if (decoded.wellFormed) {
            result.append(text.substr(offset, decoded.length));
        } else {
            sys::appendUtf8(result, sys::replacementCharacter);
        }
        offset += decoded.length;
    }
    return result;
}

}  // namespace glim
