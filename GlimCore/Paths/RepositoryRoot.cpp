/*
 * Walks from a folder towards the root directory, looks for a ".git" entry at each level, and
 * returns the first folder that has one as a file URL.
 */
#include "GlimCore/Paths/RepositoryRoot.hpp"

#include <string>

#include "GlimSystem/Files/Exists.hpp"
#include "GlimSystem/Files/Paths.hpp"

namespace glim {

std::optional<sys::Url> repositoryRoot(const sys::Url& directory) {
    const std::optional<std::string> start = sys::pathFromFileURL(directory.text());
    if (!start) return std::nullopt;
    std::string path = sys::standardizePath(*start);
    // A path that is not absolute skips the loop and gives nullopt.
    while (path.starts_with('/') && path != "/") {
        // A directory that cannot be searched holds nothing this test can see.
        if (sys::entryExists(path + "/.git")) {
            const std::optional<std::string> text = sys::fileURL(path);
            return text ? sys::parseUrl(*text) : std::nullopt;
        }
        path = sys::parentDirectory(path);
    }
    return std::nullopt;
}

}  // namespace glim
