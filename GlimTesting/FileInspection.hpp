#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/ReadFile.hpp"

namespace glim::testing {

// The whole file, as the test's assertions read it.
inline std::string contents(const std::string& path) {
    return sys::readFile(path, 64 << 20);
}

// The permission bits of the file a path names, following symbolic links.
inline mode_t permissions(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw sys::SystemError("stat", errno, path);
    return info.st_mode & 07777;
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
