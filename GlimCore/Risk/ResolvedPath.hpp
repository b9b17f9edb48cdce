#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim {

// Where a path really leads, worked out one component at a time so that every symbolic link
// on the way is seen, not just the end point the system resolver would give.
struct ResolvedPath {
    // Absolute, without ".", ".." or symbolic links; "/" for the root.
    std::string path;
    // Each symbolic link met, as the absolute path at which it was met, in the order met.
    std::vector<std::string> linksMet;

    bool operator==(const ResolvedPath&) const = default;
};

inline constexpr int maximumFollowedLinks = 40;

// Resolves `path` as if from "/": a relative text is taken from the root. Components that do
// not exist are kept as written. Nothing when resolution cannot be trusted: more than
// maximumFollowedLinks links, a component that cannot be inspected (no search permission on
// its directory, a path too long, an I/O error), or a NUL byte in the text.
std::optional<ResolvedPath> resolvePath(std::string_view path);

}  // namespace glim
