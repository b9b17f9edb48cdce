/*
 * Builds the argument lists for a headless claude run without starting anything. arguments puts
 * the model and the turn limits around toolFreeFlags, and wrapped sets that list behind the shell
 * script that changes directory.
 */
#include "GlimAdapterClaudeCode/Watch/ClaudeHeadlessRun.hpp"

namespace glim::claude::ClaudeHeadlessRun {

// The empty strings are the values of the flags before them. Dropping one would make the next flag
// its value.
std::vector<std::string> toolFreeFlags(std::string_view settingsJSON) {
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
            std::string(settingsJSON),
            "--no-chrome"};
}

std::vector<std::string> arguments(const std::optional<std::string>& model, std::string_view settingsJSON) {
    std::vector<std::string> result = {"--print"};
    if (model) {
        result.emplace_back("--model");
        result.push_back(*model);
    }
    const std::vector<std::string> flags = toolFreeFlags(settingsJSON);
    result.insert(result.end(), flags.begin(), flags.end());
    result.insert(result.end(), {"--max-turns", "1", "--permission-mode", "dontAsk"});
    return result;
}

std::vector<std::string> wrapped(std::string_view runName, const std::string& directory,
                                 const std::string& executable,
                                 const std::vector<std::string>& claudeArguments) {
    // After "-c" and the script, runName is $0 and directory is $1; the shift leaves the
    // executable and its arguments in "$@". Paths travel as parameters, not as script text, so
    // spaces and quotes need no escaping, and a failed cd exits before claude starts.
    std::vector<std::string> result = {"-c", std::string(directoryWrapperScript), std::string(runName),
                                       directory, executable};
    result.insert(result.end(), claudeArguments.begin(), claudeArguments.end());
    return result;
}

}  // namespace glim::claude::ClaudeHeadlessRun
