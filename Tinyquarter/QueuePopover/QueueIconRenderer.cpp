/*
 * Builds the icon renderer from the context's configuration and resource directory, turning an art
 * error into a null pointer; exceptions of other types pass on to the caller.
 */
#include "Tinyquarter/QueuePopover/QueueIconRenderer.hpp"

#include "GlimArt/Manifest/ArtError.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"

namespace glim::app {

std::shared_ptr<AgentIconRenderer> queueIconRenderer(const SurfaceContext& context) {
    try {
        return std::make_shared<AgentIconRenderer>(
            OfficeArtLocation(context.configuration, context.resourceDirectory));
    } catch (const art::ArtError&) {
        return nullptr;
    }
}

}  // namespace glim::app
