#pragma once

#include "GlimScene/Layout/LayoutGeometry.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace glim::scene {

enum class AmbienceKind { steam, bubbles };
inline constexpr std::array<AmbienceKind, 2> allAmbienceKinds = {AmbienceKind::steam, AmbienceKind::bubbles};

std::string_view toString(AmbienceKind kind);
std::optional<AmbienceKind> parseAmbienceKind(std::string_view rawValue);

// A prop that gives off an effect. Every furniture placement of the prop emits; the offset runs
// from the prop's anchor to the point the effect rises from (mirrored in x for a flipped prop).
struct AmbienceEmitter {
    std::string prop;
    AmbienceKind kind = AmbienceKind::steam;
    LayoutPoint offset;

    bool operator==(const AmbienceEmitter&) const = default;
};

}  // namespace glim::scene
