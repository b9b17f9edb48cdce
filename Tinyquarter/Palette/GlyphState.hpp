#pragma once

#include "GlimCore/Store/GlyphState.hpp"

#include <array>

namespace glim::app {

// What a glyph, an icon badge, a bar item or a session card shows. The core's glyph state of a
// snapshot lists the same cases in another order; `interfaceGlyphState` is the one way across.
enum class GlyphState { quiet, working, blocked, errored };

inline constexpr std::array<GlyphState, 4> allGlyphStates = {GlyphState::quiet, GlyphState::working,
                                                             GlyphState::blocked, GlyphState::errored};

constexpr GlyphState interfaceGlyphState(glim::GlyphState state) {
    switch (state) {
        case glim::GlyphState::quiet:
            return GlyphState::quiet;
        case glim::GlyphState::working:
            return GlyphState::working;
        case glim::GlyphState::errored:
            return GlyphState::errored;
        case glim::GlyphState::blocked:
            return GlyphState::blocked;
    }
    return GlyphState::quiet;
}

}  // namespace glim::app
