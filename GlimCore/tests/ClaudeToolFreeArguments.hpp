#pragma once

#include <string>
#include <vector>

#include "GlimTesting/ClaudeToolFreeFlags.hpp"

namespace glim::testing {

// The pinned Claude Code CLI's arguments for a headless, tool-free run of one turn, as the tests
// against it write them.
inline std::vector<std::string> claudeToolFreeArguments() {
    std::vector<std::string> arguments = {"--print", "--model", "claude-watch-fixture"};
    const std::vector<std::string> flags = headlessFlags(R"({"disableAllHooks":true})");
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    return arguments;
}

}  // namespace glim::testing
