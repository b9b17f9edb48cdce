/*
 * Works on paths as text and never asks the file system. The component splitter hands out views
 * into the caller's text, and the containment test compares two such lists, so they stay valid
 * only while that text does. The clean-up and the parent lookup return strings of their own.
 */
#include "GlimSystem/Files/Paths.hpp"

#include <algorithm>
#include <vector>

namespace glim::sys {

std::string standardizePath(std::string_view path) {
    if (path.empty()) return {};
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // Only a real name can be folded away. A relative path keeps the ".." it cannot fold,
            // so "a/../../b" gives "../b", while "/../b" gives "/b".
            if (!components.empty() && components.back() != "..") {
                components.pop_back();
                continue;
            }
            if (absolute) continue;
        }
        components.push_back(component);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) result.push_back('/');
        result.append(components[i]);
    }
    return result.empty() ? "." : result;
}

std::string parentDirectory(std::string_view path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    const std::size_t slash = path.substr(0, end).rfind('/');
    if (slash == std::string_view::npos) return ".";
    // Skips the whole run of slashes before the last component: "/a//b/" gives "/a", and "/a"
    // leaves nothing, hence "/".
    std::size_t parentEnd = slash;
    while (parentEnd > 0 && path[parentEnd - 1] == '/') --parentEnd;
    return parentEnd == 0 ? "/" : std::string(path.substr(0, parentEnd));
}

std::vector<std::string_view> pathComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        // npos is the largest size_t, so min turns "no more slashes" into the end of the text.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

bool isPathInside(std::string_view path, std::string_view root) {
    const std::vector<std::string_view> pathParts = pathComponents(path);
    const std::vector<std::string_view> rootParts = pathComponents(root);
    // The length test must come first, because std::equal reads as many parts of the path as the
    // root has.
    return rootParts.size() <= pathParts.size() &&
           std::equal(rootParts.begin(), rootParts.end(), pathParts.begin());
}

}  // namespace glim::sys
