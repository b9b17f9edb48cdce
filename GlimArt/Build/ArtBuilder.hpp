#pragma once

#include "GlimArt/Build/ArtSources.hpp"
#include "GlimArt/Manifest/ArtManifest.hpp"

#include <map>
#include <string>
#include <vector>

namespace glim::art {

// The art set made from its text sources: every image file's bytes by relative path, and the
// manifest that names them. Building is a pure function of the sources.
struct BuiltArt {
    ArtManifest manifest;
    std::map<std::string, std::vector<char>> files;
};

// Throws ArtSourceError for an unknown colour, a frame that is not placed, a hair shade that
// another colour of its sheet shares, or a GIF that cannot hold its images.
BuiltArt buildArt(const ArtSources& sources);

// Builds the sources in `sourceDirectory` into `outputDirectory` ("art-manifest.json" and the
// images beside it), then verifies the result; any finding fails the build with its message.
void buildArtDirectory(const std::string& sourceDirectory, const std::string& outputDirectory);

}  // namespace glim::art
