/*
 * Turns an optional URL into the directory and path pair from which session details, file paths
 * and request locations are built.
 */
#include "GlimSimulation/Scripts/ScriptSetting.hpp"

#include <filesystem>
#include <system_error>

#include "GlimCore/Files/FileLocation.hpp"

namespace glim::sim {

namespace {

std::string currentDirectoryOrRoot() {
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    // The error-code overload reports a failed lookup, such as a deleted directory, through
    // `error` instead of throwing.
    if (error || !current.is_absolute()) return "/";
    return current.string();
}

}  // namespace

ScriptSetting ScriptSetting::resolve(const std::optional<sys::Url>& given) {
    if (given) {
        std::optional<std::string> path = sys::pathFromFileURL(given->text());
        // A URL that yields no file path still gives a usable setting: its own path component
        // stands in, and the URL is kept as given.
        return ScriptSetting{*given, path.value_or(given->path)};
    }
    std::string path = currentDirectoryOrRoot();
    return ScriptSetting{fileLocation(path), path};
}

std::string ScriptSetting::file(std::string_view relative) const {
    return appendingPathComponent(path, relative);
}

SessionLocation ScriptSetting::requestLocation(const HarnessIdentity& harness) const {
    return SessionLocation{.workingDirectory = directory, .surface = harness.displayName + " terminal"};
}

SessionInfo ScriptSetting::session(const SessionID& id, Date startedAt) const {
    return SessionInfo{
        .id = id, .workingDirectory = directory, .repositoryRoot = directory, .startedAt = startedAt};
}

}  // namespace glim::sim
