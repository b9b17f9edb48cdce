/*
 * Builds clip names by string rules: a variant's art falls back to the neutral one, and a still
 * frame's prefix is swapped for that of its loop.
 */
#include "GlimScene/Scene/ClipNames.hpp"

#include "GlimScene/Placement/CharacterLook.hpp"

namespace glim::scene {

std::string fallbackVariant(const SpriteVariantID& variant) {
    const auto& neutral = SpriteVariantID::neutral().rawValue;
    return isChildVariant(variant.rawValue) ? childVariant(neutral) : neutral;
}

std::string fallbackClip(const SpriteVariantID& variant, std::string_view clip) {
    return fallbackVariant(variant) + "/" + std::string(clip);
}

std::optional<std::string> loopClipName(std::string_view frame) {
    for (const auto& [still, loop] : {std::pair<std::string_view, std::string_view>{"idle/", "idle-loop/"},
                                      std::pair<std::string_view, std::string_view>{"sit/", "sit-loop/"}}) {
        // The slash is part of the prefix, so a name that already loops, such as "idle-loop/x",
        // does not match.
        if (frame.starts_with(still)) {
            return std::string(loop) + std::string(frame.substr(still.size()));
        }
    }
    return std::nullopt;
}

}  // namespace glim::scene
