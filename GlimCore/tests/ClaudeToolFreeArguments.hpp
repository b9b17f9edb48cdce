#pragma once

#include <string>
#include <vector>

namespace glim::testing {

// The pinned Claude Code CLI's arguments for a headless, tool-free run of one turn, as the tests
// against it write them.
inline std::vector<std::string> claudeToolFreeArguments() {
    return {"--print",
            "--model",
            "claude-watch-fixture",
            "--tools",
            "",
            "--no-session-persistence",
            "--safe-mode",
            "--restricted",
            "--disable-slash-commands",
            "--strict-mcp-config",
            "--mcp-config",
            R"({"mcpServers":{}})",
            "--setting-sources",
            "",
            "--settings",
            R"({"disableAllHooks":true})",
            "--no-chrome",
            "--max-turns",
            "1",
            "--permission-mode",
            "dontAsk"};
}

}  // namespace glim::testing
