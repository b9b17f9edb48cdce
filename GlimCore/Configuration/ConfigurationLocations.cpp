/*
 * Turns environment variables and the home directory into the places of the configuration file and
 * the state directory. Both lookups take the same three steps: the program's own variable, then
 * the XDG root, then a folder under the home directory. fromHome walks those steps in the same
 * order without building a path, so a change of order in one must be made in the other.
 * configurationFolderWithoutHome uses its answer to decide whether the home directory matters to a
 * folder at all.
 */
#include "GlimCore/Configuration/ConfigurationLocations.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Files/HomeFolderProblem.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/Paths.hpp"

namespace glim {
namespace {

// Copies the value at once, since the text getenv points to may change when the environment is
// modified later.
std::optional<std::string> nonEmptyVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') return std::nullopt;
    return std::string(value);
}

// A relative value is taken from the current directory, which must then be readable.
std::string absoluteOrThrow(const std::string& path) {
    std::optional<std::string> absolute = absolutePath(path);
    if (!absolute) sys::throwErrno("getcwd");
    return *absolute;
}

// An XDG root when it is set and absolute after tilde expansion.
std::optional<std::string> xdgRoot(const char* name) {
    std::optional<std::string> value = nonEmptyVariable(name);
    if (!value) return std::nullopt;
    std::string expanded = expandingTilde(*value);
    // Tested after expansion, so "~/cfg" can pass while "cfg" gives nullopt and the caller falls
    // back to its folder under the home directory.
    if (!expanded.starts_with('/')) return std::nullopt;
    return expanded;
}

// Whether the location a variable chooses, with `xdgName` as the root below it, is made from the
// home directory.
bool fromHome(const char* ownName, const char* xdgName) {
    // "~name" stands for the home of a named account, so it does not count here.
    const auto ownHome = [](const std::string& value) { return value == "~" || value.starts_with("~/"); };
    if (std::optional<std::string> own = nonEmptyVariable(ownName)) return ownHome(*own);
    // A value that xdgRoot rejects chooses nothing: with XDG_CONFIG_HOME=conf the file still lands
    // under ~/.config, so the answer has to be true.
    if (std::optional<std::string> xdg = nonEmptyVariable(xdgName); xdg && xdgRoot(xdgName))
        return ownHome(*xdg);
    return true;
}

}  // namespace

sys::Url homeDirectoryURL() {
    return fileLocation(homeDirectoryPath());
}

sys::Url configurationFileURL(AppEdition edition) {
    if (std::optional<std::string> file = nonEmptyVariable("GLIMAGENTS_CONFIG")) {
        return fileLocation(absoluteOrThrow(expandingTilde(*file)));
    }
    const std::string root =
        xdgRoot("XDG_CONFIG_HOME").value_or(appendingPathComponent(homeDirectoryPath(), ".config"));
    return fileLocation(
        appendingPathComponent(appendingPathComponent(root, directoryName(edition)), "config.json"));
}

sys::Url stateDirectoryURL(AppEdition edition) {
    if (std::optional<std::string> directory = nonEmptyVariable("GLIMAGENTS_STATE_DIR")) {
        return fileLocation(absoluteOrThrow(expandingTilde(*directory)));
    }
    const std::string root =
        xdgRoot("XDG_STATE_HOME").value_or(appendingPathComponent(homeDirectoryPath(), ".local/state"));
    return fileLocation(appendingPathComponent(root, directoryName(edition)));
}

bool stateDirectoryFromEnvironment() {
    return nonEmptyVariable("GLIMAGENTS_STATE_DIR").has_value();
}

sys::Url defaultConfigurationFileURL() {
    return configurationFileURL(currentAppEdition());
}

sys::Url defaultStateDirectory() {
    return stateDirectoryURL(currentAppEdition());
}

bool configurationFileFromHome() {
    return fromHome("GLIMAGENTS_CONFIG", "XDG_CONFIG_HOME");
}

bool stateDirectoryFromHome() {
    return fromHome("GLIMAGENTS_STATE_DIR", "XDG_STATE_HOME");
}

std::optional<std::string> configurationFolderWithoutHome(const std::string& folder) {
    if (!configurationFileFromHome()) return std::nullopt;
    // Compared as text, so another spelling of the same folder gives nullopt.
    if (folder != sys::parentDirectory(filePath(defaultConfigurationFileURL()))) return std::nullopt;
    return homeFolderProblem();
}

}  // namespace glim
