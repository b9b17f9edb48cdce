#pragma once

#include "GlimCore/Model/Identifiers.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace glim::scene {

// The neutral art a variant without a clip of its own is drawn with, a child for a child.
std::string fallbackVariant(const SpriteVariantID& variant);
// The same clip of the fallback variant.
std::string fallbackClip(const SpriteVariantID& variant, std::string_view clip);
// "idle/x" loops as "idle-loop/x", "sit/x" as "sit-loop/x"; other frames do not loop.
std::optional<std::string> loopClipName(std::string_view frame);

}  // namespace glim::scene
