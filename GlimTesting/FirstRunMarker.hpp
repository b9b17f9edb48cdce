#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace glim::testing {

// Marks first run done in a configuration folder, so a program started there shows its office at
// once instead of the welcome window.
inline void markFirstRunComplete(const std::string& configurationFolder) {
    std::filesystem::create_directories(configurationFolder);
    std::ofstream(configurationFolder + "/first-run-complete");
}

}  // namespace glim::testing
