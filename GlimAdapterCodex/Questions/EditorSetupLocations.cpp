#include "GlimAdapterCodex/Questions/EditorSetupLocations.hpp"

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Files/HomeFolderProblem.hpp"

namespace glim::codex {

namespace {

std::string baseDirectory(const std::map<std::string, std::string>& environment, const std::string& name,
                          const std::string& fallback) {
    const auto value = environment.find(name);
    return value != environment.end() && value->second.starts_with('/') ? value->second : fallback;
}

}  // namespace

EditorSetupLocations EditorSetupLocations::forEnvironment(
    const std::map<std::string, std::string>& environment) {
    const std::string home = homeDirectoryPath(environment);
    EditorSetupLocations locations;
    locations.settingsFile =
        baseDirectory(environment, "XDG_CONFIG_HOME", home + "/.config") + "/Code/User/settings.json";
    locations.launcherDirectory =
        baseDirectory(environment, "XDG_DATA_HOME", home + "/.local/share") + "/glimagents/vscode";
    locations.extensions = home + "/.vscode/extensions";
    const auto given = environment.find("HOME");
    if (given == environment.end() || !given->second.starts_with('/'))
        locations.withoutHome = homeFolderProblem();
    return locations;
}

}  // namespace glim::codex
