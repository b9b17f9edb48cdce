#pragma once

#include "GlimArt/Manifest/ArtManifest.hpp"
#include "GlimSystem/Json/DecodingError.hpp"

#include <string>

namespace glim::art {

// Reads "art-manifest.json" afresh on every call and never looks into the art directory.
// Throws ArtError: manifestMissing, manifestUnreadable (a directory, a read failure, a file
// over 16 MiB) or manifestMalformed with the decoding detail.
class ArtManifestLoader {
public:
    static ArtManifest load(const std::string& path);

    // The text after "is malformed — ": the key path to the failing value and what is wrong.
    static std::string decodingDetail(const DecodingError& error);
};

}  // namespace glim::art
