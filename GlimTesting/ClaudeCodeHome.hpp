#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ModelServer.hpp"
#include "GlimTesting/RealTool.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

// What the tests against the pinned Claude Code CLI share: a private home with a working folder,
// the environment that keeps the CLI offline against the local model server, and our hooks. The
// including test defines GLIM_CLAUDE_CLI_PATH and GLIM_HELPER_PATH.
namespace glim::testing {

// How long a real run may take for any one step before the test gives up.
constexpr std::chrono::seconds realPatience{60};

// Writes the hooks with our own installer, `glim` as the relay.
inline void installHooks(const claude::ClaudeCodeAdapter& adapter) {
    hooks::HookInstaller::install(adapter.hookSettings(fileLocation(GLIM_HELPER_PATH)),
                                  adapter.hookSettingsURL(), adapter.hookConfigLayout(),
                                  Clock::system()->now());
}

// A private home for one run; skips the test when setup could not install the CLI (fails it in CI).
class RealClaudeCodeTest : public ::testing::Test {
protected:
    TemporaryDirectory home{"glim-rcc"};
    ScopedEnvironment variables;
    std::string work = home.path("work");
    // The tool's own temporary files and sockets, kept inside the home so that nothing of a run
    // is left elsewhere, even when the test is killed.
    std::string temporary = home.path("tmp");
    std::optional<ModelServer> model;

    ~RealClaudeCodeTest() override { keepSpooledPayloads(configuration().stateDirectoryPath); }

    // Starts the model server with the tool call its first turn asks for.
    void prepare(ToolCall firstCall) {
        if (prepareHome()) model.emplace(std::move(firstCall));
    }
    // Starts the model server with its script.
    void prepare(ModelServer::Script script) {
        if (prepareHome()) model.emplace(std::move(script));
    }
    // Whether prepare ended the test: skipped, or failed in a CI run, for want of the tool.
    static bool unprepared() { return IsSkipped() || HasFatalFailure(); }

    Configuration configuration() const {
        Configuration made;
        made.stateDirectoryPath = home.path("s");
        return made;
    }

    std::vector<std::string> claudeEnvironment() const {
        return {"HOME=" + home.path(),
                "TMPDIR=" + temporary,
                "PATH=/usr/local/bin:/usr/bin:/bin",
                "ANTHROPIC_API_KEY=dummy",
                "ANTHROPIC_BASE_URL=" + model->baseURL(),
                "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"};
    }

    // Starts `arguments` in the working folder with exactly `environment`.
    sys::Process startInWork(std::vector<std::string> arguments, std::vector<std::string> environment,
                             std::chrono::seconds limit) const {
        sys::ProcessOptions options;
        options.arguments = std::move(arguments);
        options.environment = std::move(environment);
        options.workingDirectory = work;
        options.timeLimit = limit;
        return sys::Process::start(options);
    }

private:
    // False when the test was ended for want of the tool.
    bool prepareHome() {
        requireTool();
        if (unprepared()) return false;
        variables.set("HOME", home.path()).unset("CLAUDE_CONFIG_DIR").unset("GLIMAGENTS_INTERNAL_RUN");
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(temporary);
        return true;
    }
    static void requireTool() { GLIM_REQUIRE_REAL_TOOL("Claude Code", GLIM_CLAUDE_CLI_PATH); }
};

}  // namespace glim::testing
