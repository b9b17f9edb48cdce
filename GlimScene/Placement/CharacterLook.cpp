/*
 * Derives an agent's drawn variant and opacity from the agent alone. officeVariant sends the
 * variant of an agent with a parent session through childVariant, which leaves an already marked
 * one unchanged.
 */
#include "GlimScene/Placement/CharacterLook.hpp"

namespace glim::scene {

namespace {

constexpr std::string_view childSuffix = "-child";

}  // namespace

bool isChildVariant(std::string_view variant) {
    return variant.ends_with(childSuffix);
}

std::string childVariant(std::string_view variant) {
    std::string text(variant);
    if (!isChildVariant(variant)) {
        text += childSuffix;
    }
    return text;
}

SpriteVariantID officeVariant(const Agent& agent) {
    if (agent.info.parentSessionID) {
        return {childVariant(agent.spriteVariant.rawValue)};
    }
    return agent.spriteVariant;
}

double officeOpacity(const Agent& agent) {
    return agent.isPassthrough ? 0.8 : 1.0;
}

}  // namespace glim::scene
