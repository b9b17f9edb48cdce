#include "Tinyquarter/Shell/FirstRunFiles.hpp"

#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Log/Log.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>
#include <fstream>

namespace glim::app::firstRunFiles {
namespace {

const sys::Log log("shell");

constexpr std::size_t progressLimit = 65'536;

}  // namespace

bool markerExists(const std::string& configurationDirectory) {
    std::error_code error;
    return std::filesystem::exists(configurationDirectory + "/" + markerName, error);
}

void writeMarker(const std::string& configurationDirectory) {
    std::error_code error;
    std::filesystem::create_directories(configurationDirectory, error);
    const std::string path = configurationDirectory + "/" + markerName;
    if (!std::ofstream(path, std::ios::app)) log.warning("cannot write {}; first run will be checked again", path);
}

std::optional<std::set<HarnessID>> readProgress(const std::string& configurationDirectory) {
    try {
        const auto json = nlohmann::json::parse(sys::readFile(configurationDirectory + "/" + progressName, progressLimit));
        if (!json.is_array()) return std::nullopt;
        std::set<HarnessID> chosen;
        for (const auto& entry : json) {
            if (!entry.is_string()) return std::nullopt;
            chosen.insert(HarnessID{entry.get<std::string>()});
        }
        return chosen;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void saveProgress(const std::string& configurationDirectory, const std::set<HarnessID>& chosen) {
    nlohmann::json list = nlohmann::json::array();
    for (const HarnessID& harness : chosen) list.push_back(harness.rawValue);
    try {
        std::filesystem::create_directories(configurationDirectory);
        sys::writeFileAtomically(configurationDirectory + "/" + progressName, list.dump());
    } catch (const std::exception& error) {
        log.warning("cannot save the first-run choices: {}", error.what());
    }
}

}  // namespace glim::app::firstRunFiles
