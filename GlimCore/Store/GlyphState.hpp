#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace glim {

// The state of a whole snapshot, for a status glyph.
enum class GlyphState { quiet, working, errored, blocked };

inline constexpr std::array<GlyphState, 4> allGlyphStates = {GlyphState::quiet, GlyphState::working,
                                                             GlyphState::errored, GlyphState::blocked};

std::string_view toString(GlyphState state);
std::optional<GlyphState> parseGlyphState(std::string_view rawValue);

}  // namespace glim
