#include "GlimSystem/Text/CharacterProperties.hpp"

#include <unicode/uchar.h>

namespace glim::sys {
namespace {

// Values past INT32_MAX would turn negative; ICU already treats everything past U+10FFFF
// as unassigned, so one such value stands for them all.
UChar32 asIcu(char32_t scalar) {
    return scalar > 0x10FFFF ? 0x110000 : static_cast<UChar32>(scalar);
}

}  // namespace

bool isControlOrFormat(char32_t scalar) {
    // ASCII has controls and no format characters; most text is ASCII.
    if (scalar < 0x80) return scalar < 0x20 || scalar == 0x7F;
    const auto category = u_charType(asIcu(scalar));
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

bool isWhitespaceOrNewline(char32_t scalar) {
    if (scalar < 0x80) return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20;
    return u_isUWhiteSpace(asIcu(scalar));
}

bool isHorizontalWhitespace(char32_t scalar) {
    return scalar == U'\t' || u_charType(asIcu(scalar)) == U_SPACE_SEPARATOR;
}

bool isPunctuation(char32_t scalar) {
    return u_ispunct(asIcu(scalar));
}

bool isNewline(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

}  // namespace glim::sys
