#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/Eventually.hpp"

// The pinned Claude Code CLI run interactively in a private terminal, the way a developer does.
namespace glim::testing {

// A private tmux server with one detached 200×50 pane, killed when this ends.
class Terminal {
public:
    Terminal(std::string socket, std::vector<std::string> environment)
        : socket_(std::move(socket)), environment_(std::move(environment)) {}
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() {
        if (started_) tmux({"kill-server"});
    }

    // The command runs under a shell that writes its exit status into the pane, since tmux does
    // not always reap it; the pane stays once the shell ends so that its last screen can be read.
    sys::ProcessResult start(const std::vector<std::string>& command, const std::string& directory) {
        const std::string script = "\"$@\"; echo \"" + std::string(exited) + "$?]\"";
        std::vector<std::string> arguments = {"new-session", "-d", "-s",      "glim",    "-x", "200",  "-y",
                                              "50",          "-c", directory, "/bin/sh", "-c", script, "sh"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        arguments.insert(arguments.end(), {";", "set-option", "-t", "glim", "remain-on-exit", "on"});
        sys::ProcessResult result = tmux(arguments);
        started_ = true;
        return result;
    }

    std::string screen() const { return tmux({"capture-pane", "-p", "-t", "glim"}).standardOutput; }

    // Whether the screen shows `text` within the patience.
    bool shows(const std::string& text) const {
        return eventually([&] { return screen().find(text) != std::string::npos; }, realPatience);
    }

    void type(const std::vector<std::string>& keys) const {
        std::vector<std::string> arguments = {"send-keys", "-t", "glim"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        tmux(arguments);
    }

    // The exit status of the command once it ends within the patience.
    std::optional<int> exitStatus() const {
        std::optional<int> status;
        eventually(
            [&] {
                const std::string shown = screen();
                const std::size_t at = shown.find(exited);
                if (at == std::string::npos) return false;
                status = std::atoi(shown.c_str() + at + exited.size());
                return true;
            },
            realPatience);
        return status;
    }

private:
    static constexpr std::string_view exited = "[exited with ";

    sys::ProcessResult tmux(const std::vector<std::string>& arguments) const {
        sys::ProcessOptions options;
        options.arguments = {"tmux", "-S", socket_, "-f", "/dev/null"};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = environment_;
        options.lookup = sys::ExecutableLookup::searchPath;
        options.timeLimit = std::chrono::seconds(30);
        return sys::runProcess(options);
    }

    const std::string socket_;
    const std::vector<std::string> environment_;
    bool started_ = false;
};

// Claude Code in a private terminal, its first run's dialogs already answered.
class RealClaudeCodeTerminalTest : public RealClaudeCodeTest {
protected:
    std::optional<Terminal> terminal;

    void openTerminal() { openTerminal(claudeEnvironment()); }
    void openTerminal(std::vector<std::string> environment) {
        if (unprepared()) return;
        terminal.emplace(home.path("tmux"), std::move(environment));
        // What the first run's dialogs would record: onboarding done, the key approved (Claude Code
        // keeps its last 20 characters), the working folder trusted.
        std::ofstream(home.path(".claude.json")) << nlohmann::json{
            {"hasCompletedOnboarding", true},
            {"customApiKeyResponses", {{"approved", {"dummy"}}, {"rejected", nlohmann::json::array()}}},
            {"projects",
             {{std::filesystem::canonical(work).string(),
               {{"hasTrustDialogAccepted", true}}}}}}.dump();
    }
};

}  // namespace glim::testing
