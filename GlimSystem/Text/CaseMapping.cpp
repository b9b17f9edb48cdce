/*
 * Maps case through ICU: strings pass from UTF-8 through UTF-16 and back, single scalars map
 * directly.
 */
#include "GlimSystem/Text/CaseMapping.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace glim::sys {

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language; Turkish rules would
    // turn "I" into "ı".
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string caseFolded(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.foldCase(U_FOLD_CASE_DEFAULT);
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

char32_t simpleUppercase(char32_t scalar) {
    // "ß" stays "ß" here, since its full uppercase "SS" is two scalars.
    return static_cast<char32_t>(u_toupper(static_cast<UChar32>(scalar)));
}

char32_t simpleLowercase(char32_t scalar) {
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(scalar)));
}

}  // namespace glim::sys
