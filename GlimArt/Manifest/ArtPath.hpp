#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glim::art {

// A manifest's relative path joined to the art directory as written, for messages.
std::string artPath(const std::string& artDirectory, const std::string& relativePath);

// The path's components with "." and each "name/.." folded away; none when the path is empty,
// absolute or climbs out of the art directory, so a manifest can never point at files elsewhere.
std::optional<std::vector<std::string>> containedComponents(const std::string& relativePath);

// Where a manifest's relative path points inside the art directory, folded; none when
// containedComponents refuses it.
std::optional<std::string> containedArtPath(const std::string& artDirectory, const std::string& relativePath);

}  // namespace glim::art
