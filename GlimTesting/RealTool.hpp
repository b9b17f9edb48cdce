#pragma once

#include "GlimTesting/ContinuousIntegration.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace glim::testing {

// Why the pinned tool `name` at `path` cannot be driven; none when it is there.
inline std::optional<std::string> missingRealTool(std::string_view name, const std::string& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return std::nullopt;
    return std::string(name) + " is not installed at " + path +
           "; run `make setup` to install it for these tests";
}

// A drift run compares the hook payloads two releases send: with GLIM_KEEP_HOOK_PAYLOADS naming a
// folder, the spool files of the state directory of a finished test (named `<harness>.jsonl`) are
// copied there, one file per test home. Without it nothing is kept.
inline void keepSpooledPayloads(const std::string& stateDirectory) {
    const char* folder = std::getenv("GLIM_KEEP_HOOK_PAYLOADS");
    if (folder == nullptr || *folder == '\0') return;
    namespace fs = std::filesystem;
    const std::string home = fs::path(stateDirectory).parent_path().filename().string();
    std::error_code error;
    fs::create_directories(folder, error);
    for (const auto& entry : fs::directory_iterator(fs::path(stateDirectory) / "events", error)) {
        if (entry.path().extension() != ".jsonl") continue;
        std::error_code copyError;
        fs::copy_file(entry.path(), fs::path(folder) / (entry.path().stem().string() + "-" + home + ".jsonl"),
                      fs::copy_options::overwrite_existing, copyError);
    }
}

}  // namespace glim::testing

// Ends the test, or the SetUp it stands in, when the pinned tool is missing: skipped with the reason,
// or failed with it under CI=true.
#define GLIM_REQUIRE_REAL_TOOL(name, path)                                                         \
    do {                                                                                           \
        if (const auto glimMissingTool = ::glim::testing::missingRealTool(name, path)) {           \
            if (::glim::testing::inContinuousIntegration())                                        \
                GTEST_FAIL() << *glimMissingTool << " (a CI run needs every pinned harness tool)"; \
            GTEST_SKIP() << *glimMissingTool;                                                      \
        }                                                                                          \
    } while (false)
