#pragma once

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Adapters/CLIRelease.hpp"
#include "GlimCore/Isolation/IsolationPurpose.hpp"

namespace glim::codex {

// One tool-free `codex exec` run: a private directory (the run's working directory, session
// index and logs, with a one-model catalogue) and the argument vector that takes away every tool,
// hook, plug-in, history and memory, so that the model can only read its prompt on standard input
// and answer in text. The directory belongs to the invocation and goes with it. Move-only.
class CodexExplainInvocation {
public:
    using Environment = std::map<std::string, std::string>;

    // The ChatGPT back end; the Watch endpoint and the letter provider are this plus "/codex".
    static constexpr std::string_view chatGPTBase = "https://chatgpt.com/backend-api";
    static constexpr std::string_view internalRunVariable = "GLIMAGENTS_INTERNAL_RUN";
    static constexpr std::string_view sqliteHomeVariable = "CODEX_SQLITE_HOME";

    // 0.155.1: the oldest release accepted, and the only one trusted without the isolation probe.
    static const CLIRelease& minimumRelease();

    // `endpoint` is the probe's local server, "http://127.0.0.1[:port]"; anything else fails with
    // AdapterError "The Codex compatibility check needs a local server." before a directory exists.
    // `chatGPTBase` names the letter provider's base when there is no endpoint: the production base
    // or a loopback URL, else the same failure. A directory that cannot be made fails with
    // AdapterError "Could not prepare the explanation process.".
    static CodexExplainInvocation prepare(
        IsolationPurpose purpose, const std::string& model, const std::string& effort,
        const std::optional<std::string>& endpoint = std::nullopt,
        const std::string& chatGPTBase = std::string(CodexExplainInvocation::chatGPTBase));

    // The catalogue's exact bytes: ten lines of fixed pieces.
    static std::string modelCatalog(IsolationPurpose purpose, const std::string& model,
                                    const std::string& effort);
    // A JSON string literal with forward slashes left alone; throws on text that is not UTF-8.
    static std::string jsonQuoted(std::string_view text);
    // HOME, USER, LOGNAME, PATH, LANG, LC_ALL, TMPDIR and CODEX_HOME of `environment`, and the marker.
    static Environment markInternalRun(const Environment& environment);

    // `codex --version`, 5 s. Throws ScriptExplainError unavailable "Codex did not respond to the CLI
    // version check. Try again." on a time-out, "Codex requires CLI 0.155.1 or later for tool-free
    // runs." for output that is not "codex-cli <release>" of at least the minimum; other failures of
    // the run pass unchanged.
    static CLIRelease verifyVersion(const std::string& executable, const Environment& environment,
                                    std::stop_token stop);
    // `codex login status` through /bin/sh with its error output joined; passes only on a line that
    // reads exactly "Logged in using ChatGPT". Throws CancellationError or ScriptExplainError
    // unavailable "Codex Watch needs an existing ChatGPT login in the Codex CLI.".
    static void verifyLogin(const std::string& executable, const Environment& environment,
                            std::stop_token stop);
    static void verifyWatchReady(const std::string& executable, const Environment& environment,
                                 std::stop_token stop);

    CodexExplainInvocation(CodexExplainInvocation&& other) noexcept;
    CodexExplainInvocation& operator=(CodexExplainInvocation&& other) noexcept;
    CodexExplainInvocation(const CodexExplainInvocation&) = delete;
    CodexExplainInvocation& operator=(const CodexExplainInvocation&) = delete;
    ~CodexExplainInvocation();

    const std::string& directory() const { return directory_; }
    const std::vector<std::string>& arguments() const { return arguments_; }

    // Starts the app server once in the directory, with its input closed, so that the run finds
    // an initialised session index there. Only PATH of `environment` is used. Throws
    // CancellationError or ScriptExplainError unavailable "Codex could not initialise its
    // temporary session index. Try again.".
    void prepareSessionIndex(const std::string& executable, const Environment& environment,
                             std::stop_token stop) const;

private:
    CodexExplainInvocation(std::string directory, std::vector<std::string> arguments)
        : directory_(std::move(directory)), arguments_(std::move(arguments)) {}
    void remove() noexcept;

    std::string directory_;
    std::vector<std::string> arguments_;
};

// Whether `text` is "http://127.0.0.1", an optional port and an optional path of plain URL
// characters: safe to place unescaped between the quotes of a configuration value.
bool isLoopbackURL(std::string_view text);

}  // namespace glim::codex
