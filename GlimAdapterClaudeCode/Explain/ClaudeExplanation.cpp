#include "GlimAdapterClaudeCode/Explain/ClaudeExplanation.hpp"

#include "GlimCore/Explain/ScriptExplainRunner.hpp"

namespace glim::claude::ClaudeExplanation {

namespace {

constexpr double timeLimit = 30;
constexpr std::size_t outputLimit = 128'000;

}  // namespace

const std::vector<std::string>& arguments() {
    static const std::vector<std::string> list = {"--print",
                                                  "--model",
                                                  std::string(model),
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
                                                  "--no-chrome"};
    return list;
}

std::map<std::string, std::string> environment(std::map<std::string, std::string> adapterEnvironment) {
    adapterEnvironment["GLIMAGENTS_INTERNAL_RUN"] = "1";
    return adapterEnvironment;
}

ScriptExplanation explain(const std::string& executable, const std::map<std::string, std::string>& adapterEnvironment,
                          const ScriptSource& source, std::stop_token stop) {
    return ScriptExplainRunner(timeLimit, outputLimit)
        .explain(executable, arguments(), environment(adapterEnvironment), source, stop);
}

}  // namespace glim::claude::ClaudeExplanation
