/*
 * Tells blanks from line breaks: white space counts as blank unless it is one of seven
 * line-breaking scalars, so trimming " a \n" gives "a \n".
 */
#include "GlimAdapterCodex/Text/Blanks.hpp"

#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::codex {

bool isBlank(char32_t scalar) {
    const bool lineBreak = scalar == U'\n' || scalar == U'\r' || scalar == U'\v' || scalar == U'\f' ||
                           scalar == U'\u0085' || scalar == U'\u2028' || scalar == U'\u2029';
    return !lineBreak && sys::isWhitespaceOrNewline(scalar);
}

std::string trimmedBlanks(std::string_view text) {
    return sys::trimmed(text, isBlank);
}

}  // namespace glim::codex
