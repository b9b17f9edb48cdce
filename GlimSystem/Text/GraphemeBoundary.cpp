/*
 * Finds where one grapheme cluster ends by walking forward a scalar at a time. Each scalar is
 * classified from the generated table, joins decides from the class before, the scalar after and
 * the context whether they stay together, and only then does the context take in the new scalar.
 * The context begins empty at the given offset, so that offset must itself be a cluster boundary,
 * or flags and joined sequences would be cut in the wrong places.
 */
#include "GlimSystem/Text/GraphemeBoundary.hpp"

#include <algorithm>
#include <cstdint>

#include "GlimSystem/Text/GraphemeBreakTable.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::sys {

namespace {

// Grapheme_Cluster_Break values as ICU numbers them; the retired emoji classes never occur.
enum class Break : std::uint8_t {
    other = 0,
    control = 1,
    cr = 2,
    extend = 3,
    l = 4,
    lf = 5,
    lv = 6,
    lvt = 7,
    t = 8,
    v = 9,
    spacingMark = 10,
    prepend = 11,
    regionalIndicator = 12,
    zwj = 17,
};

// These masks must match the layout of Range::value: 387 (256 + 128 + 3) reads as extend, a virama
// and a combining mark.
constexpr std::uint16_t kindBits = 31;
constexpr std::uint16_t pictographicBit = 32;
constexpr std::uint16_t linkingConsonantBit = 64;
constexpr std::uint16_t viramaBit = 128;
constexpr std::uint16_t combiningClassBit = 256;

struct Classified {
    Break kind = Break::other;
    bool pictographic = false;
    bool linkingConsonant = false;
    bool virama = false;
    bool combining = false;
};

Classified classify(char32_t scalar) {
    using graphemeBreakTable::Range;
    const Range* end = graphemeBreakTable::ranges + graphemeBreakTable::rangeCount;
    // The search finds the first range that starts past the scalar, so the only one that can hold
    // it is the range before; at the table's start there is none.
    const Range* found =
        std::upper_bound(graphemeBreakTable::ranges, end, static_cast<std::uint32_t>(scalar),
                         [](std::uint32_t value, const Range& range) { return value < range.first; });
    if (found == graphemeBreakTable::ranges) return {};
    --found;
    if (scalar > found->last) return {};
    return {static_cast<Break>(found->value & kindBits), (found->value & pictographicBit) != 0,
            (found->value & linkingConsonantBit) != 0, (found->value & viramaBit) != 0,
            (found->value & combiningClassBit) != 0};
}

bool isBreakAround(Break kind) {
    return kind == Break::control || kind == Break::cr || kind == Break::lf;
}

// Where an emoji ZWJ sequence stands: after a pictograph and its extenders, and after their ZWJ.
enum class Emoji { none, pictograph, joined };

// The joined state holds for one scalar only: a pictograph must follow the ZWJ directly, or the
// sequence ends.
Emoji nextEmojiState(Emoji state, const Classified& scalar) {
    if (scalar.pictographic) return Emoji::pictograph;
    if (state == Emoji::pictograph && scalar.kind == Break::extend) return Emoji::pictograph;
    if (state == Emoji::pictograph && scalar.kind == Break::zwj) return Emoji::joined;
    return Emoji::none;
}

// Where an Indic conjunct stands: after a linking consonant and its marks, and after its virama.
enum class Conjunct { none, consonant, linked };

Conjunct nextConjunctState(Conjunct state, const Classified& scalar) {
    if (scalar.linkingConsonant) return Conjunct::consonant;
    if (state == Conjunct::none) return Conjunct::none;
    // Tested before the marks: a virama that is also a combining extender would otherwise leave
    // the state at consonant, and the next consonant would not join.
    if (scalar.virama) return Conjunct::linked;
    // A ZWJ or combining mark keeps the state, so consonant, virama, ZWJ, consonant is still one
    // cluster.
    const bool marksOrJoiner =
        (scalar.kind == Break::extend && scalar.combining) || scalar.kind == Break::zwj;
    return marksOrJoiner ? state : Conjunct::none;
}

struct Context {
    Emoji emoji = Emoji::none;
    Conjunct conjunct = Conjunct::none;
    std::size_t regionalIndicators = 0;

    void take(const Classified& scalar) {
        emoji = nextEmojiState(emoji, scalar);
        conjunct = nextConjunctState(conjunct, scalar);
        regionalIndicators = scalar.kind == Break::regionalIndicator ? regionalIndicators + 1 : 0;
    }
};

bool joins(Break before, const Classified& after, const Context& context) {
    // Must come first, as the next test breaks on both sides of CR and LF.
    if (before == Break::cr && after.kind == Break::lf) return true;
    if (isBreakAround(before) || isBreakAround(after.kind)) return false;
    if (before == Break::l && (after.kind == Break::l || after.kind == Break::v || after.kind == Break::lv ||
                               after.kind == Break::lvt))
        return true;
    if ((before == Break::lv || before == Break::v) && (after.kind == Break::v || after.kind == Break::t))
        return true;
    if ((before == Break::lvt || before == Break::t) && after.kind == Break::t) return true;
    if (after.kind == Break::extend || after.kind == Break::zwj || after.kind == Break::spacingMark)
        return true;
    if (before == Break::prepend) return true;
    if (context.conjunct == Conjunct::linked && after.linkingConsonant) return true;
    if (context.emoji == Emoji::joined && after.pictographic) return true;
    // Flags pair up from the left: with one indicator taken the second joins, with two the third
    // begins a new cluster.
    if (before == Break::regionalIndicator && after.kind == Break::regionalIndicator)
        return context.regionalIndicators % 2 == 1;
    return false;
}

}  // namespace

std::size_t nextGraphemeBoundary(std::string_view text, std::size_t offset) {
    DecodedScalar decoded = decodeScalar(text, offset);
    Classified previous = classify(decoded.scalar);
    Context context;
    context.take(previous);
    offset += decoded.length;
    while (offset < text.size()) {
        decoded = decodeScalar(text, offset);
        const Classified current = classify(decoded.scalar);
        if (!joins(previous.kind, current, context)) break;
        context.take(current);
        previous = current;
        offset += decoded.length;
    }
    return offset;
}

}  // namespace glim::sys
