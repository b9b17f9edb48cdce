/*
 * Asks the executable for its version and compares the answer with the minimum release. require
 * accepts the minimum and anything later, whereas isTrusted accepts only the minimum's exact text:
 * 2.1.326 may run but is not trusted.
 */
#include "GlimAdapterClaudeCode/Watch/ClaudeToolFreeCLI.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimSystem/Text/Trim.hpp"

#include <optional>

namespace glim::claude::ClaudeToolFreeCLI {

namespace {

constexpr double versionTimeLimit = 5;
constexpr std::size_t versionOutputLimit = 128'000;
constexpr std::string_view suffix = " (Claude Code)";

std::optional<CLIRelease> reported(std::string_view output) {
    const std::string text = sys::trimmed(output);
    if (!text.ends_with(suffix)) return std::nullopt;
    return CLIRelease::parse(std::string_view(text).substr(0, text.size() - suffix.size()));
}

}  // namespace

const CLIRelease& minimum() {
    static const CLIRelease release = CLIRelease::release(2, 1, 325);
    return release;
}

bool isTrusted(const CLIRelease& release) {
    // Compares text, not order, so a release that ranks equal but is described differently does
    // not match.
    return release.description == minimum().description;
}

CLIRelease require(const std::string& executable, const std::map<std::string, std::string>& environment,
                   const ClaudeWatchEnvironment& profile, std::stop_token stop) {
    const std::string output =
        ScriptExplainRunner(versionTimeLimit, versionOutputLimit)
            .run(executable, {"--version"}, ClaudeWatchEnvironment::run(environment, profile.endpoint()), "",
                 {}, stop);
    const std::optional<CLIRelease> release = reported(output);
    // Unreadable output and a release that is too old end in the same error.
    if (release && *release >= minimum()) return *release;
    throw AdapterError::io("Claude Code Watch requires CLI " + minimum().description +
                           " or later for tool-free runs. Update the CLI or choose another watcher.");
}

}  // namespace glim::claude::ClaudeToolFreeCLI
