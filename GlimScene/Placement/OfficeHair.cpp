/*
 * Asks the manifest for a hair colour; without telemetry it still asks, with neither provider nor
 * model.
 */
#include "GlimScene/Placement/OfficeHair.hpp"

namespace glim::scene {

std::optional<std::string> officeHair(const Agent& agent, const art::ArtManifest& manifest) {
    if (!agent.telemetry) {
        return manifest.hairColour(std::nullopt, std::nullopt);
    }
    return manifest.hairColour(agent.telemetry->provider, agent.telemetry->model);
}

}  // namespace glim::scene
