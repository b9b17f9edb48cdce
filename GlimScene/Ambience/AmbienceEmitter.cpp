/*
 * Turns ambience kinds into names and back; parsing compares against toString(), so matching is
 * exact and unknown text gives nullopt.
 */
#include "GlimScene/Ambience/AmbienceEmitter.hpp"

namespace glim::scene {

std::string_view toString(AmbienceKind kind) {
    return kind == AmbienceKind::steam ? "steam" : "bubbles";
}

std::optional<AmbienceKind> parseAmbienceKind(std::string_view rawValue) {
    for (const auto kind : allAmbienceKinds) {
        if (toString(kind) == rawValue) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace glim::scene
