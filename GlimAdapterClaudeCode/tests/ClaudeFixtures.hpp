#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace glim::claude::testing {

// The checked-in sample files, found beside this header (the build passes absolute source paths).
inline std::string fixturePath(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

inline std::string fixtureText(const std::string& name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace glim::claude::testing
