/*
 * Pairs an agent's office variant with its model identity; a null agent gets the neutral variant
 * and no model.
 */
#include "Tinyquarter/AgentIcon/AgentCharacter.hpp"

#include "GlimScene/Placement/CharacterLook.hpp"

namespace glim::app {

AgentCharacter AgentCharacter::of(const Agent* agent) {
    if (agent == nullptr) return {SpriteVariantID::neutral(), std::nullopt};
    return {scene::officeVariant(*agent), agent->modelIdentity()};
}

}  // namespace glim::app
