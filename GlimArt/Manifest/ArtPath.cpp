#include "GlimArt/Manifest/ArtPath.hpp"

namespace glim::art {

std::string artPath(const std::string& artDirectory, const std::string& relativePath) {
    if (artDirectory.empty() || artDirectory.back() == '/') return artDirectory + relativePath;
    return artDirectory + "/" + relativePath;
}

}  // namespace glim::art
