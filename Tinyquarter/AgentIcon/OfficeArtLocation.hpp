#pragma once

#include "GlimCore/Configuration/Configuration.hpp"

#include <optional>
#include <string>

namespace glim::app {

// Which art manifest and art directory to load: the shipped art while both configured paths
// are their defaults, else the configured paths.
struct OfficeArtLocation {
    std::string manifestPath;
    std::string artDirectory;

    // `resourceDirectory` is where the shipped art lies, when it was found.
    OfficeArtLocation(const Configuration& configuration,
                      const std::optional<std::string>& resourceDirectory);
    OfficeArtLocation(std::string manifestPath, std::string artDirectory);

    // `<prefix>/share/glimagents` of the bundle this program runs from (the build tree mirrors
    // it), when it holds "art-manifest.json".
    static std::optional<std::string> resourceDirectory();
    // The same for a bundle prefix.
    static std::optional<std::string> resourceDirectory(const std::string& bundlePrefix);

    bool operator==(const OfficeArtLocation&) const = default;
};

}  // namespace glim::app
