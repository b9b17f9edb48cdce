#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/ModelIdentity.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "Tinyquarter/Palette/GlyphState.hpp"

#include <optional>

namespace glim::app {

// The one agent the status item stands for, and the state it shows: the longest-waiting
// request's agent, else one that failed, else one that works, else the first.
struct AgentIconPresentation {
    SpriteVariantID variant = SpriteVariantID::neutral();
    GlyphState state = GlyphState::quiet;
    std::optional<ModelIdentity> model;

    static const AgentIconPresentation& neutral();
    explicit AgentIconPresentation(const Snapshot& snapshot);

    bool operator==(const AgentIconPresentation&) const = default;

private:
    AgentIconPresentation() = default;
};

}  // namespace glim::app
