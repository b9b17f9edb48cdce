/*
 * Tells mains from battery power by reading the `type` and `online` files of the listed supplies
 * until an online mains supply turns up.
 */
#include "GlimSystem/Power/PowerSupply.hpp"

#include <filesystem>
#include <fstream>

namespace glim::sys {
namespace {

// A missing or empty file gives an empty string, which matches none of the values compared below.
std::string firstWord(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string word;
    file >> word;
    return word;
}

}  // namespace

bool onMainsPower(const std::string& directory) {
    bool battery = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string type = firstWord(entry.path() / "type");
        if (type == "Mains" && firstWord(entry.path() / "online") == "1") return true;
        if (type == "Battery") battery = true;
    }
    return !battery;
}

}  // namespace glim::sys
