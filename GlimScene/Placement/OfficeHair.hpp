#pragma once

#include "GlimArt/Manifest/ArtManifest.hpp"
#include "GlimCore/Agent/Agent.hpp"

#include <optional>
#include <string>

namespace glim::scene {

// The hair colour an agent is drawn with: by its telemetry's provider and model, or by neither.
std::optional<std::string> officeHair(const Agent& agent, const art::ArtManifest& manifest);

}  // namespace glim::scene
