/*
 * Checks a typed reason in a fixed order: encoding, trimming, then the length and form of the
 * trimmed text.
 */
#include "GlimCore/Rules/DenyReason.hpp"

#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::DenyReason {

std::optional<std::string> validated(std::string_view text) {
    // Ill-formed bytes would reach the harness as replacement characters, not as typed.
    if (!sys::isValidUtf8(text)) return std::nullopt;
    // Trimming comes before the single-line test, so a newline at the end is dropped and not
    // refused: "no\n" gives "no", while "no\nnever" gives nothing.
    std::string reason = sys::trimmed(text);
    if (reason.empty() || sys::graphemeCount(reason) > maximumLength || !isSingleLine(reason))
        return std::nullopt;
    return reason;
}

bool isSingleLine(std::string_view text) {
    bool singleLine = true;
    sys::forEachScalar(text, [&](char32_t scalar) {
        const bool joiner = scalar == U'\u200C' || scalar == U'\u200D';
        if (sys::isNewline(scalar) || (sys::isControlOrFormat(scalar) && !joiner)) singleLine = false;
    });
    return singleLine;
}

}  // namespace glim::DenyReason
