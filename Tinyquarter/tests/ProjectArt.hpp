#pragma once

#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"

#include <string>
#include <vector>

namespace glim::app::testing {

// A renderer over the art the build made from the project's drawings.
inline AgentIconRenderer projectRenderer() {
    glim::testing::qtApplication();
    const std::string directory = GLIM_ART_BUILD_DIR;
    return AgentIconRenderer(OfficeArtLocation(directory + "/art-manifest.json", directory));
}

// The variants whose idle pose the art ships, children included.
inline std::vector<std::string> shippedVariants(const art::ArtManifest& manifest) {
    std::vector<std::string> variants;
    const std::string suffix = "/idle/south";
    for (const auto& [name, animation] : manifest.animations) {
        if (name.size() > suffix.size() && name.ends_with(suffix))
            variants.push_back(name.substr(0, name.size() - suffix.size()));
    }
    return variants;
}

}  // namespace glim::app::testing
