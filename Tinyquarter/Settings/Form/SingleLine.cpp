/*
 * Folds text in one pass over its graphemes, holding each gap back until a visible character
 * follows, then cuts the result if it counts more than the limit.
 */
#include "Tinyquarter/Settings/Form/SingleLine.hpp"

#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::app {
namespace {

bool isGap(std::string_view character) {
    bool gap = false;
    bool first = true;
    // White space counts only as a grapheme's first scalar, a control or format character anywhere
    // in it.
    sys::forEachScalar(character, [&](char32_t scalar) {
        if (sys::isControlOrFormat(scalar) || (first && sys::isWhitespaceOrNewline(scalar))) gap = true;
        first = false;
    });
    return gap;
}

}  // namespace

std::string singleLine(std::string_view text, std::size_t limit) {
    std::string folded;
    std::size_t count = 0;
    bool pendingGap = false;
    sys::forEachGrapheme(text, [&](std::string_view character) {
        if (isGap(character)) {
            pendingGap = true;
            return;
        }
        // A gap is written only between two kept characters: "  a \n b " gives "a b", counted as
        // 3.
        if (pendingGap && !folded.empty()) {
            folded += ' ';
            ++count;
        }
        pendingGap = false;
        folded += character;
        ++count;
    });
    if (count <= limit) return folded;
    // With a limit of 3, "ab cd" is cut to "ab ", trimmed to "ab" and ends as "ab…".
    std::string cut = sys::prefixGraphemes(folded, limit);
    const auto kept = cut.find_last_not_of(" \t");
    cut.erase(kept == std::string::npos ? 0 : kept + 1);
    const auto start = cut.find_first_not_of(" \t");
    cut.erase(0, start == std::string::npos ? cut.size() : start);
    return cut + "\u2026";
}

}  // namespace glim::app
