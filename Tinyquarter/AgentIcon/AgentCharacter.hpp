#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/ModelIdentity.hpp"

#include <optional>

namespace glim::app {

// Who the island draws: a sprite variant and the model that picks its hair.
struct AgentCharacter {
    SpriteVariantID variant;
    std::optional<ModelIdentity> model;

    // The agent's office variant and its telemetry's model; without an agent the "neutral"
    // character.
    static AgentCharacter of(const Agent* agent);

    bool operator==(const AgentCharacter&) const = default;
};

}  // namespace glim::app
