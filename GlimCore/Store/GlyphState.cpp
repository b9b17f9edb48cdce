/*
 * Maps glyph states to text and back; parsing compares against toString's own output, so spellings
 * live in one place.
 */
#include "GlimCore/Store/GlyphState.hpp"

namespace glim {

std::string_view toString(GlyphState state) {
    switch (state) {
        case GlyphState::quiet:
            return "quiet";
        case GlyphState::working:
            return "working";
        case GlyphState::errored:
            return "errored";
        case GlyphState::blocked:
            return "blocked";
    }
    // Reached only by a value matching no case above.
    return "quiet";
}

// Matching is exact and case-sensitive: "Blocked" gives nullopt.
std::optional<GlyphState> parseGlyphState(std::string_view rawValue) {
    for (GlyphState state : allGlyphStates) {
        if (toString(state) == rawValue) return state;
    }
    return std::nullopt;
}

}  // namespace glim
