/*
 * Converts between plain paths and file URLs, and makes paths absolute from the home or current
 * directory. Joins go through appendingPathComponent(), which works on text alone and does not
 * look at the disk, so a joined path may name nothing.
 */
#include "GlimCore/Files/FileLocation.hpp"

#include <cstdlib>

#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"

namespace glim {

sys::Url fileLocation(std::string_view absolutePath) {
    sys::Url location;
    location.scheme = "file";
    location.host = std::string();
    location.path = sys::percentEncodePath(absolutePath);
    return location;
}

std::string filePath(const sys::Url& url) {
    if (std::optional<std::string> path = sys::pathFromFileURL(url.text())) return *path;
    return sys::percentDecode(url.path).value_or(url.path);
}

// Trailing slashes are cut down to a lone root slash before joining: "/usr//" and "bin" give
// "/usr/bin", while "/" and an empty directory both give "/bin".
std::string appendingPathComponent(std::string_view directory, std::string_view component) {
    while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
    std::string result(directory);
    if (result.empty() || result.back() != '/') result += '/';
    return result + std::string(component);
}

std::string homeDirectoryPath() {
    return sys::homeDirectory(std::getenv("HOME")).value_or("/");
}

std::string homeDirectoryPath(const std::map<std::string, std::string>& environment) {
    const auto home = environment.find("HOME");
    // An unset, empty or relative HOME in the map falls back to the process's own HOME before "/"
    // is considered.
    return home != environment.end() && home->second.starts_with('/') ? home->second : homeDirectoryPath();
}

std::string expandingTilde(std::string_view path) {
    if (path == "~") return homeDirectoryPath();
    if (path.starts_with("~/")) return appendingPathComponent(homeDirectoryPath(), path.substr(2));
    return sys::expandTilde(path);
}

std::optional<std::string> absolutePath(std::string_view path) {
    if (path.starts_with('/')) return std::string(path);
    const std::optional<std::string> directory = sys::currentDirectory();
    if (!directory) return std::nullopt;
    return appendingPathComponent(*directory, path);
}

}  // namespace glim
