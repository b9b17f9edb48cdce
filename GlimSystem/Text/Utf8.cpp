/*
 * Decodes, validates and writes UTF-8. decodeScalar carries the rules: it looks the lead byte up
 * with classify, then checks and folds in the continuation bytes. The validator, the lossy decoder
 * and the scalar conversion advance by the length it returns, which is at least 1, so their loops
 * end. Encoding goes through appendUtf8, which substitutes U+FFFD for values UTF-8 cannot carry,
 * so the bytes it appends are well formed.
 */
#include "GlimSystem/Text/Utf8.hpp"

#include <cstdint>

namespace glim::sys {
namespace {

struct LeadByte {
    std::size_t length;  // 0: cannot start a sequence
    std::uint8_t secondLow;
    std::uint8_t secondHigh;
};

// The second byte's range depends on the lead byte: that is what excludes overlong forms,
// surrogates and values past U+10FFFF. Later continuation bytes are always 80..BF.
LeadByte classify(std::uint8_t lead) {
    if (lead < 0x80) return {1, 0, 0};
    // 80..BF are continuation bytes; C0 and C1 could lead only overlong forms of values below
    // U+0080.
    if (lead < 0xC2) return {0, 0, 0};
    if (lead < 0xE0) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead < 0xF0) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead < 0xF4) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

DecodedScalar decodeScalar(std::string_view text, std::size_t offset) {
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byteAt(offset);
    const LeadByte kind = classify(lead);
    if (kind.length == 1) return {lead, 1, true};
    if (kind.length == 0) return {replacementCharacter, 1, false};

    // Keeps the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. E2 82 AC starts as 2,
    // becomes 0x82, then 0x20AC.
    char32_t scalar = lead & (0xFF >> (kind.length + 1));
    for (std::size_t i = 1; i < kind.length; ++i) {
        if (offset + i >= text.size()) return {replacementCharacter, i, false};
        const std::uint8_t byte = byteAt(offset + i);
        const std::uint8_t low = i == 1 ? kind.secondLow : 0x80;
        const std::uint8_t high = i == 1 ? kind.secondHigh : 0xBF;
        // The offending byte is not consumed, since it may start the next scalar: E2 82 41 yields
        // one U+FFFD of length 2, then "A".
        if (byte < low || byte > high) return {replacementCharacter, i, false};
        scalar = scalar << 6 | (byte & 0x3F);
    }
    return {scalar, kind.length, true};
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t offset = 0; offset < bytes.size();) {
        if (static_cast<std::uint8_t>(bytes[offset]) < 0x80) {
            ++offset;
            continue;
        }
        const DecodedScalar decoded = decodeScalar(bytes, offset);
        if (!decoded.wellFormed) return false;
        offset += decoded.length;
    }
    return true;
}

std::string decodeUtf8Lossy(std::string_view bytes) {
    std::string out;
    // A first guess, not a bound: one ill-formed byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    for (std::size_t offset = 0; offset < bytes.size();) {
        const DecodedScalar decoded = decodeScalar(bytes, offset);
        appendUtf8(out, decoded.scalar);
        offset += decoded.length;
    }
    return out;
}

std::u32string toScalars(std::string_view text) {
    std::u32string scalars;
    // A scalar takes at least one byte, so the byte count is an upper bound and the pushes never
    // reallocate.
    scalars.reserve(text.size());
    forEachScalar(text, [&](char32_t scalar) { scalars.push_back(scalar); });
    return scalars;
}

void appendUtf8(std::string& out, char32_t scalar) {
    if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) scalar = replacementCharacter;
    const auto put = [&](char32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (scalar < 0x80) {
        put(scalar);
    } else if (scalar < 0x800) {
        put(0xC0 | scalar >> 6);
        put(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        put(0xE0 | scalar >> 12);
        put(0x80 | (scalar >> 6 & 0x3F));
        put(0x80 | (scalar & 0x3F));
    } else {
        put(0xF0 | scalar >> 18);
        put(0x80 | (scalar >> 12 & 0x3F));
        put(0x80 | (scalar >> 6 & 0x3F));
        put(0x80 | (scalar & 0x3F));
    }
}

std::string toUtf8(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (const char32_t scalar : scalars) appendUtf8(out, scalar);
    return out;
}

}  // namespace glim::sys
