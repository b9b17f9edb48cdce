/*
 * Settles which manifest file and art directory are loaded. The search for the shipped art runs
 * first and gives a directory or none; the constructor then weighs that result against the
 * configured paths. Nothing is opened or parsed here, only the manifest's presence is checked.
 */
#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"
#include "GlimCore/Files/FileLocation.hpp"

#include "GlimArt/Manifest/ArtPath.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <sys/stat.h>

namespace glim::app {
namespace {

constexpr const char* manifestName = "art-manifest.json";

bool isRegularFile(const std::string& path) {
    const std::optional<sys::PathInfo> info = sys::statIfAny(path);
    return info && info->type == sys::FileType::regular;
}

}  // namespace

// Inside each initialiser's parentheses the name means the parameter, which hides the member of
// the same name.
OfficeArtLocation::OfficeArtLocation(std::string manifestPath, std::string artDirectory)
    : manifestPath(std::move(manifestPath)), artDirectory(std::move(artDirectory)) {}

OfficeArtLocation::OfficeArtLocation(const Configuration& configuration,
                                     const std::optional<std::string>& resourceDirectory) {
    const Configuration defaults;
    // Changing just one of the two paths already counts as a custom choice, and then both come
    // from the configuration, so a manifest is not paired with a directory from the other source.
    const bool shipped = configuration.artManifestPath == defaults.artManifestPath &&
                         configuration.artDirectoryPath == defaults.artDirectoryPath;
    if (shipped && resourceDirectory) {
        manifestPath = art::artPath(*resourceDirectory, manifestName);
        // The built art keeps its sheets beside the manifest, so the directory is the art folder.
        artDirectory = *resourceDirectory;
        return;
    }
    manifestPath = filePath(configuration.artManifestURL());
    artDirectory = filePath(configuration.artDirectoryURL());
}

std::optional<std::string> OfficeArtLocation::resourceDirectory() {
    const auto launch = hooks::RelayExecutable::current(hooks::RelayExecutable::Role::application);
    if (!launch.bundle) return std::nullopt;
    return resourceDirectory(filePath(*launch.bundle));
}

std::optional<std::string> OfficeArtLocation::resourceDirectory(const std::string& bundlePrefix) {
    const std::string directory = art::artPath(bundlePrefix, "share/glimagents");
    // A directory without the manifest counts as not found, which sends the constructor to the
    // configured paths even when they are the defaults.
    if (!isRegularFile(art::artPath(directory, manifestName))) return std::nullopt;
    return directory;
}

}  // namespace glim::app
