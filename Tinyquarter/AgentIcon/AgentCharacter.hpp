#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/ModelIdentity.hpp"

#include <optional>

namespace glim::app {

// Who the island draws: a sprite variant and the model that picks its hair. The island's
// activity record extends it in place.
struct AgentCharacter {
    SpriteVariantID variant;
    std::optional<ModelIdentity> model;

    bool operator==(const AgentCharacter&) const = default;
};

}  // namespace glim::app
