#include "GlimCore/Text/EscapeControlCharacters.hpp"

#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <cstdint>
#include <iterator>

#include <fmt/format.h>

namespace glim {

std::string escapeControlCharacters(std::string_view text, TabsAndLineFeeds tabsAndLineFeeds) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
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
