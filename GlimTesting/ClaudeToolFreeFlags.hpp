#pragma once

#include <string>
#include <vector>

namespace glim::testing {

// The flags that make a headless claude run tool-free, written out once for the tests so that a
// change to the product's list shows up as a failure rather than being copied along.
inline std::vector<std::string> toolFreeFlags(const std::string& settingsJSON) {
    return {"--tools",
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
            settingsJSON,
            "--no-chrome"};
}

// The flags of a Watch run: the tool-free ones, then one turn without asking.
inline std::vector<std::string> headlessFlags(const std::string& settingsJSON) {
    std::vector<std::string> flags = toolFreeFlags(settingsJSON);
    flags.insert(flags.end(), {"--max-turns", "1", "--permission-mode", "dontAsk"});
    return flags;
}

}  // namespace glim::testing
