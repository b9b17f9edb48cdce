/*
 * Builds the command line and environment of one tool-free claude run and hands both, with the
 * script, to the shared runner, which enforces the time and output limits. It keeps no state
 * between runs except the argument list, which is built once.
 */
#include "GlimAdapterClaudeCode/Explain/ClaudeExplanation.hpp"

#include "GlimAdapterClaudeCode/Watch/ClaudeHeadlessRun.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"

namespace glim::claude::ClaudeExplanation {

namespace {

constexpr double timeLimit = 30;
constexpr std::size_t outputLimit = 128'000;

}  // namespace

// The flags shared with other headless runs follow the three set here. The list is made at the
// first call, and later calls return the same one.
const std::vector<std::string>& arguments() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> made = {"--print", "--model", std::string(model)};
        const std::vector<std::string> flags = ClaudeHeadlessRun::toolFreeFlags(ClaudeHeadlessRun::hooksOff);
        made.insert(made.end(), flags.begin(), flags.end());
        return made;
    }();
    return list;
}

// Works on its own copy, so the variable never enters the adapter's environment; a value already
// there is replaced.
std::map<std::string, std::string> environment(std::map<std::string, std::string> adapterEnvironment) {
    adapterEnvironment["GLIMAGENTS_INTERNAL_RUN"] = "1";
    return adapterEnvironment;
}

ScriptExplanation explain(const std::string& executable,
                          const std::map<std::string, std::string>& adapterEnvironment,
                          const ScriptSource& source, std::stop_token stop) {
    return ScriptExplainRunner(timeLimit, outputLimit)
        .explain(executable, arguments(), environment(adapterEnvironment), source, stop);
}

}  // namespace glim::claude::ClaudeExplanation
