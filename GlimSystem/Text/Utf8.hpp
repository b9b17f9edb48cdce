#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glim::sys {

inline constexpr char32_t replacementCharacter = U'\uFFFD';

// One step of decoding: the scalar at an offset and how many bytes it took. An ill-formed
// sequence decodes as U+FFFD covering its maximal subpart (the longest prefix that could
// still have begun a well-formed sequence, at least one byte), the practice Unicode and
// WHATWG recommend, so every decoder agrees on how many replacements a text gets.
struct DecodedScalar {
    char32_t scalar = 0;
    std::size_t length = 0;
    bool wellFormed = true;

    bool operator==(const DecodedScalar&) const = default;
};

// Decodes at text[offset]; offset must be below text.size().
DecodedScalar decodeScalar(std::string_view text, std::size_t offset);

bool isValidUtf8(std::string_view bytes);

// Valid UTF-8 with every maximal ill-formed subpart replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

// Calls visit(char32_t) for each scalar, decoding ill-formed parts as U+FFFD.
template <class Visitor>
void forEachScalar(std::string_view text, Visitor&& visit) {
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedScalar decoded = decodeScalar(text, offset);
        visit(decoded.scalar);
        offset += decoded.length;
    }
}

std::u32string toScalars(std::string_view text);

// Appends the UTF-8 form of a scalar; surrogates and values past U+10FFFF append U+FFFD.
void appendUtf8(std::string& out, char32_t scalar);

std::string toUtf8(std::u32string_view scalars);

}  // namespace glim::sys
