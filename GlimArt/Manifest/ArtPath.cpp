/*
 * Folds relative paths purely as text, without asking the file system, so symbolic links go
 * unnoticed here. The folded parts are joined back under the art directory, while messages use the
 * plain join of the path as written.
 */
#include "GlimArt/Manifest/ArtPath.hpp"

namespace glim::art {

std::string artPath(const std::string& artDirectory, const std::string& relativePath) {
    if (artDirectory.empty() || artDirectory.back() == '/') return artDirectory + relativePath;
    return artDirectory + "/" + relativePath;
}

std::optional<std::vector<std::string>> containedComponents(const std::string& relativePath) {
    if (relativePath.empty() || relativePath.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relativePath.size()) {
        const std::size_t slash = relativePath.find('/', start);
        const std::size_t end = slash == std::string::npos ? relativePath.size() : slash;
        const std::string part = relativePath.substr(start, end - start);
        // Depth may not drop below zero even for a moment: "a/../../b" is refused at its second
        // "..", whatever follows.
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // "a/.." folds to nothing and would name the art directory itself. Refusing it also guarantees
    // callers at least one part, so back() is valid.
    if (parts.empty()) return std::nullopt;
    return parts;
}

std::optional<std::string> containedArtPath(const std::string& artDirectory,
                                            const std::string& relativePath) {
    const std::optional<std::vector<std::string>> parts = containedComponents(relativePath);
    if (!parts) return std::nullopt;
    std::string folded;
    for (const std::string& part : *parts) folded += (folded.empty() ? "" : "/") + part;
    return artPath(artDirectory, folded);
}

}  // namespace glim::art
