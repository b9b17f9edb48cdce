#include "GlimAdapterCodex/Questions/EditorSetupLocations.hpp"

#include <pwd.h>
#include <unistd.h>

namespace glim::codex {

namespace {

std::string homeOf(const std::map<std::string, std::string>& environment) {
    if (const auto home = environment.find("HOME"); home != environment.end() && !home->second.empty())
        return home->second;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::string baseDirectory(const std::map<std::string, std::string>& environment, const std::string& name,
                          const std::string& fallback) {
    const auto value = environment.find(name);
    return value != environment.end() && value->second.starts_with('/') ? value->second : fallback;
}

}  // namespace

EditorSetupLocations EditorSetupLocations::forEnvironment(const std::map<std::string, std::string>& environment) {
    const std::string home = homeOf(environment);
    EditorSetupLocations locations;
    locations.settingsFile =
        baseDirectory(environment, "XDG_CONFIG_HOME", home + "/.config") + "/Code/User/settings.json";
    locations.launcherDirectory =
        baseDirectory(environment, "XDG_DATA_HOME", home + "/.local/share") + "/glimagents/vscode";
    locations.extensions = home + "/.vscode/extensions";
    return locations;
}

}  // namespace glim::codex
