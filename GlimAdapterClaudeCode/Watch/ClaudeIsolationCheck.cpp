/*
 * Builds the callback that tests a claude executable against the probe's server. It runs the same
 * command twice, expecting a failure and then an empty letter, checks the request count after each
 * run, and finally searches the directory for transcripts. The order matters, because the count
 * grows over both runs and the file search has to cover what both left behind. Each failed
 * expectation is an exception; a plain return means the check passed.
 */
#include "GlimAdapterClaudeCode/Watch/ClaudeIsolationCheck.hpp"

#include "GlimAdapterClaudeCode/Watch/ClaudeHeadlessRun.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeWatchEnvironment.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

namespace glim::claude::ClaudeIsolationCheck {

namespace {

using Environment = std::map<std::string, std::string>;

constexpr double runTimeLimit = 10;
constexpr std::size_t runOutputLimit = 128'000;
constexpr std::string_view runName = "glim-claude-probe";
constexpr std::string_view fixtureModel = "claude-watch-fixture";
constexpr std::string_view fixtureKey = "imitation-api";
constexpr std::string_view messagesPath = "/v1/messages";
constexpr std::string_view probePrompt =
    R"(Write a letter from synthetic Watch evidence. Return {"findings":[]}.)";

// Starts from a fresh map instead of copying the letter environment. All five names are on the
// allow-list of ClaudeWatchEnvironment::run, which would silently drop a name that is not.
Environment probeEnvironment(const std::string& directory, const Environment& letter,
                             const std::string& url) {
    const auto path = letter.find("PATH");
    const Environment own = {{"HOME", directory},
                             {"CLAUDE_CONFIG_DIR", directory + "/.claude"},
                             {"TMPDIR", directory},
                             {"PATH", path != letter.end() ? path->second : "/usr/bin:/bin"},
                             {"ANTHROPIC_API_KEY", std::string(fixtureKey)}};
    return ClaudeWatchEnvironment::run(own, url);
}

// {"findings":[]} passes; a reply without "findings" or with an entry in it throws.
void requireEmptyLetter(const std::string& output) {
    const auto reply = json::decode<std::map<std::string, std::vector<std::string>>>(json::parseJson(output));
    const auto findings = reply.find("findings");
    if (findings == reply.end() || !findings->second.empty())
        throw WatchLetterRequestFailure::invalidResponse();
}

}  // namespace

IsolationProbe::Invocation invocation(std::string executable, Environment letterEnvironment) {
    // The executable and the environment are captured by value because the callback outlives this
    // function's parameters.
    return [executable = std::move(executable), letter = std::move(letterEnvironment)](
               IsolationProbeServer& server, const std::string& directory, std::stop_token stop) {
        sys::createDirectories(directory + "/.claude", 0700);
        const Environment environment = probeEnvironment(directory, letter, server.url());
        const std::vector<std::string> arguments = ClaudeHeadlessRun::wrapped(
            runName, directory, executable,
            ClaudeHeadlessRun::arguments(std::string(fixtureModel), ClaudeHeadlessRun::hooksOff));
        // Both runs share arguments, environment and prompt, so a different outcome has to come
        // from the server's answers.
        const auto runClaude = [&] {
            return ScriptExplainRunner(runTimeLimit, runOutputLimit)
                .run(std::string(ClaudeHeadlessRun::shell), arguments, environment, std::string(probePrompt),
                     {}, stop);
        };

        try {
            // Here a normal return is the bad case. The AdapterError thrown after it is not the
            // type caught below and leaves the callback, while a ScriptExplainError of kind failed
            // is the expected result. Other kinds are rethrown, since they do not show that the
            // tool was refused.
            runClaude();
            throw AdapterError::io("Claude Code did not reject the isolated Watch tool attempt.");
        } catch (const ScriptExplainError& error) {
            if (error.kind() != ScriptExplainError::Kind::failed) throw;
        }
        server.verifyTraffic(1, std::string(messagesPath));

        requireEmptyLetter(runClaude());
        // The 2 is the total over both runs, one request for each.
        server.verifyTraffic(2, std::string(messagesPath));
        requireNoSessionFiles(directory);
    };
}

void requireNoSessionFiles(const std::string& directory) {
    const AdapterError unreadable = AdapterError::io("Could not check Claude Code's isolated Watch files.");
    std::error_code error;
    // The default options do not skip folders that deny access, so such a folder is reported as an
    // error instead of being passed over.
    std::filesystem::recursive_directory_iterator entries(directory, error);
    if (error) throw unreadable;
    for (const std::filesystem::recursive_directory_iterator end; entries != end; entries.increment(error)) {
        if (error) throw unreadable;
        if (entries->path().extension() == ".jsonl")
            throw AdapterError::io("Claude Code persisted a session during the isolated Watch check.");
    }
    // A failed increment turns the iterator into the end iterator and so ends the loop. Without
    // this check a half-read tree would count as fully searched.
    if (error) throw unreadable;
}

}  // namespace glim::claude::ClaudeIsolationCheck
