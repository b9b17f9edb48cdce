#pragma once

#include "GlimArt/Manifest/ArtManifest.hpp"

#include <string>
#include <vector>

namespace glim::art {

struct ArtFinding {
    enum class Severity { error, warning };

    Severity severity = Severity::error;
    std::string message;

    bool operator==(const ArtFinding&) const = default;
};

// Checks an art set without changing a file and without stopping at the first problem:
// sheets, animations, tiles, props, hair vendors, each in name order.
namespace verifier {

// Loads the manifest itself; a manifest that cannot be loaded is the one error finding.
std::vector<ArtFinding> verify(const std::string& manifestPath, const std::string& artDirectory);
std::vector<ArtFinding> verifyManifest(const ArtManifest& manifest, const std::string& artDirectory);

}  // namespace verifier
}  // namespace glim::art
