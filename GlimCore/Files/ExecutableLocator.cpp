/*
 * Settles a tool name into one of four outcomes. A non-empty override is decided first and ends
 * the lookup whether or not it is executable; otherwise resolve() gathers one ordered list of
 * directories and tests the name in each until the first hit. The list holds plain paths, so URLs
 * given as extra directories are converted on the way in and the result is converted back on the
 * way out.
 */
#include "GlimCore/Files/ExecutableLocator.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Files/ExecutableFile.hpp"

namespace glim::ExecutableLocator {
namespace {

std::vector<std::string> wellKnownDirectoryPaths() {
    const std::string home = homeDirectoryPath();
    return {
        "/opt/homebrew/bin",
        "/usr/local/bin",
        appendingPathComponent(home, ".local/bin"),
        appendingPathComponent(home, "bin"),
        appendingPathComponent(home, "Library/pnpm"),
        appendingPathComponent(home, ".npm-global/bin"),
        "/usr/bin",
        "/bin",
        appendingPathComponent(home, ".npm/bin"),
        appendingPathComponent(home, ".bun/bin"),
        appendingPathComponent(home, ".cargo/bin"),
    };
}

// An empty value counts as absent, so an empty PNPM_HOME never reaches expandingTilde().
std::optional<std::string> entry(const std::map<std::string, std::string>& environment,
                                 const std::string& key) {
    const auto found = environment.find(key);
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

}  // namespace

// OverrideMissing holds a location too, but it is held back here because nothing executable was
// found there.
std::optional<sys::Url> url(const Resolution& resolution) {
    if (const auto* overridden = std::get_if<Overridden>(&resolution)) return overridden->url;
    if (const auto* discovered = std::get_if<Discovered>(&resolution)) return discovered->url;
    return std::nullopt;
}

std::vector<sys::Url> wellKnownDirectories() {
    std::vector<sys::Url> result;
    for (const std::string& path : wellKnownDirectoryPaths()) result.push_back(fileLocation(path));
    return result;
}

Resolution resolve(std::string_view name, const std::optional<std::string>& override,
                   const std::vector<sys::Url>& extraDirectories,
                   const std::map<std::string, std::string>& environment) {
    if (override && !override->empty()) {
        const std::string expanded = expandingTilde(*override);
        // The tilde has to be expanded first: "~/bin/tool" does not start with a slash, so
        // absolutePath() would join it to the current directory.
        const std::optional<std::string> path = absolutePath(expanded);
        // Without a readable current directory a relative override names nothing that can be run.
        if (!path) return OverrideMissing{fileLocation(appendingPathComponent("/", expanded))};
        if (sys::isExecutableFile(*path)) return Overridden{fileLocation(*path)};
        return OverrideMissing{fileLocation(*path)};
    }
    // A name with a slash would reach outside the directory searched.
    if (name.empty() || name.find('/') != std::string_view::npos) return NotFound{};

    std::vector<std::string> directories;
    if (const std::optional<std::string> path = entry(environment, "PATH")) {
        std::string_view rest = *path;
        // Given "/a::b:/c", this keeps "/a" and "/c"; the empty entry and "b" fail the slash test.
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view directory = rest.substr(0, colon);
            if (directory.starts_with('/')) directories.emplace_back(directory);
            // At the last entry colon is npos, and npos + 1 wraps to 0, so without the separate
            // case rest would stay the same and the loop would not end.
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    for (const sys::Url& directory : extraDirectories) {
        if (std::optional<std::string> path = sys::pathFromFileURL(directory.text()))
            directories.push_back(*path);
    }
    if (const std::optional<std::string> pnpm = entry(environment, "PNPM_HOME")) {
        if (std::string path = expandingTilde(*pnpm); path.starts_with('/')) directories.push_back(path);
    }
    for (std::string& directory : wellKnownDirectoryPaths()) directories.push_back(std::move(directory));

    // The first hit wins, so a directory listed twice costs at most a repeated test.
    for (const std::string& directory : directories) {
        const std::string candidate = appendingPathComponent(directory, name);
        if (sys::isExecutableFile(candidate)) return Discovered{fileLocation(candidate)};
    }
    return NotFound{};
}

}  // namespace glim::ExecutableLocator
