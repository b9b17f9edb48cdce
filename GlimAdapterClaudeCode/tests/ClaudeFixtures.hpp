#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace glim::claude::testing {

// The checked-in sample files; the build names their folder, since __FILE__ may be relative.
inline std::string fixturePath(const std::string& name) {
    return (std::filesystem::path(GLIM_CLAUDE_FIXTURES_DIR) / name).string();
}

inline std::string fixtureText(const std::string& name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace glim::claude::testing
