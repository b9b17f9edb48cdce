#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "GlimAdapterCodex/Questions/EditorSettingsDocument.hpp"

namespace glim::codex {

// Our VS Code launcher as the setup leaves it in `folder` (made private), standing for `cli`: the
// record names that as the setting it replaced. Returns the launcher's path.
inline std::string installLauncher(const std::string& folder, const std::string& cli) {
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    const std::string launcher = folder + "/glim-codex";
    std::filesystem::copy_file(GLIM_CODEX_QUESTION_BRIDGE_PATH, launcher);
    ::chmod(launcher.c_str(), 0700);
    std::ofstream(folder + "/installation.json")
        << nlohmann::json{{"enabled", true}, {"previous", jsonStringLiteral(cli)}}.dump();
    return launcher;
}

}  // namespace glim::codex
