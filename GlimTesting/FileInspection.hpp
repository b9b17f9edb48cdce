#pragma once

#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/ReadFile.hpp"

namespace glim::testing {

// The whole file, as the test's assertions read it.
inline std::string contents(const std::string& path) {
    return sys::readFile(path, 64 << 20);
}

// The permission bits of the file a path names, following symbolic links.
inline mode_t permissions(const std::string& path) {
    const std::optional<sys::PathInfo> info = sys::statIfAny(path);
    if (!info) sys::throwErrno("stat", path);
    return info->permissions;
}

// The names in a directory, sorted.
inline std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Each line of a JSON Lines file, parsed; none for a missing file.
inline std::vector<nlohmann::json> jsonLines(const std::string& path) {
    std::vector<nlohmann::json> found;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) found.push_back(nlohmann::json::parse(line));
    return found;
}

}  // namespace glim::testing
