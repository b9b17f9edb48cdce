#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the Watch side starts claude: headless, without tools, MCP servers, slash commands, the
// owner's setting sources, a saved session or a second turn, and through a shell that first
// changes into a private directory so that claude never runs in a folder of the owner's.
namespace glim::claude::ClaudeHeadlessRun {

inline constexpr std::string_view shell = "/bin/sh";
inline constexpr std::string_view directoryWrapperScript = R"(cd "$1" || exit; shift; exec "$@")";
inline constexpr std::string_view hooksOff = R"({"disableAllHooks":true})";

// No tools, MCP servers, slash commands, setting sources or saved session, `settingsJSON` as the
// value of "--settings", and no browser bridge: what keeps any headless claude run tool-free.
std::vector<std::string> toolFreeFlags(std::string_view settingsJSON);

// "--print", "--model" and the model when there is one, then the tool-free flags, then one turn
// without asking for permission.
std::vector<std::string> arguments(const std::optional<std::string>& model, std::string_view settingsJSON);

// The arguments of the shell: "-c", the wrapper, `runName` (the shell's own name, which is what a
// process list shows), the directory, the executable and the claude arguments.
std::vector<std::string> wrapped(std::string_view runName, const std::string& directory,
                                 const std::string& executable,
                                 const std::vector<std::string>& claudeArguments);

}  // namespace glim::claude::ClaudeHeadlessRun
