#pragma once

#include <string>

namespace glim::art {

// Where a manifest's relative path points inside the art directory. Paths are followed as
// written: an art set may share images with a sibling folder.
std::string artPath(const std::string& artDirectory, const std::string& relativePath);

}  // namespace glim::art
