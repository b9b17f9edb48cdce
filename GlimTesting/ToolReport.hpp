#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Text/Trim.hpp"

// What a real harness tool says about itself, read by running it, so that a test compares with
// the release it drives instead of with the literals of one release.
namespace glim::testing {

// The standard output of `arguments` run with exactly `environment`, `input` on its standard
// input; throws when the run fails.
inline std::string toolReport(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment, std::string input = {}) {
    sys::ProcessOptions options;
    options.arguments = arguments;
    options.environment = environment;
    options.input = sys::InputBytes{std::move(input)};
    options.timeLimit = std::chrono::seconds(60);
    const sys::ProcessResult result = sys::runProcess(options);
    if (!result.status.succeeded() || result.stdoutTruncated)
        throw std::runtime_error(arguments.front() + " failed (" + result.status.description() +
                                 "): " + result.standardError);
    return result.standardOutput;
}

// The release `claude --version` reports ("2.1.358" of "2.1.358 (Claude Code)").
inline std::string claudeVersion(const std::string& claude) {
    constexpr std::string_view suffix = " (Claude Code)";
    const std::string reported = sys::trimmed(toolReport({claude, "--version"}, {"PATH=/usr/bin:/bin"}));
    if (!reported.ends_with(suffix)) throw std::runtime_error("claude --version printed " + reported);
    return reported.substr(0, reported.size() - suffix.size());
}

}  // namespace glim::testing
