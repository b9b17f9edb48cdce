#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Queue/AdapterApprovalResolver.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimTesting/ModelServer.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

// What the tests against the pinned Claude Code CLI share: a private home with a working folder,
// the environment that keeps the CLI offline against the local model server, and the
// application's side of a run.
namespace glim::claude::testing {

constexpr std::chrono::seconds realPatience{60};

// Writes the hooks with our own installer, `glim` as the relay.
inline void installHooks(const ClaudeCodeAdapter& adapter) {
    hooks::HookInstaller::install(adapter.hookSettings(fileLocation(GLIM_HELPER_PATH)),
                                  adapter.hookSettingsURL(), adapter.hookConfigLayout(),
                                  Clock::system()->now());
}

// What the application runs for Claude Code: the adapter on the hooks it installed, a store fed by
// a pump, and the queue answering through the adapter. Stopped and joined when it ends.
class Application {
public:
    explicit Application(const Configuration& configuration)
        : adapter(ClaudeCodeAdapter::make(configuration, {})),
          events(installAndStart(*adapter)),
          store(registered(AgentStore::make({}), *adapter)),
          snapshots(store->subscribe()),
          queue(
              store,
              std::make_shared<AdapterApprovalResolver>(
                  std::vector<std::shared_ptr<HarnessAdapter>>{adapter}),
              RiskClassifier{}, [](OwnerStatus) { return std::nullopt; }, nullptr),
          pump_([this](std::stop_token stop) { store->consume(events, stop); }) {}
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application() { adapter->stop({}); }

    const std::shared_ptr<ClaudeCodeAdapter> adapter;
    AsyncStream<AgentEvent>::Stream events;
    const std::shared_ptr<AgentStore> store;
    AsyncStream<Snapshot>::Stream snapshots;
    ApprovalQueue queue;

private:
    static AsyncStream<AgentEvent>::Stream installAndStart(ClaudeCodeAdapter& adapter) {
        installHooks(adapter);
        std::filesystem::create_directories(
            std::filesystem::path(adapter.settings().spoolPath).parent_path());
        std::ofstream(adapter.settings().spoolPath).flush();
        return adapter.start({});
    }
    static std::shared_ptr<AgentStore> registered(std::shared_ptr<AgentStore> store,
                                                  const ClaudeCodeAdapter& adapter) {
        store->registerHarness(adapter.identity(), adapter.capabilities());
        return store;
    }

    std::jthread pump_;
};

// A private home for one run; skips the test when setup could not install the CLI.
class RealClaudeCodeTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory home{"glim-rcc"};
    glim::testing::ScopedEnvironment variables;
    std::string work = home.path("work");
    // The tool's own temporary files and sockets, kept inside the home so that nothing of a run
    // is left elsewhere, even when the test is killed.
    std::string temporary = home.path("tmp");
    std::optional<glim::testing::ModelServer> model;

    // Starts the model server with the tool call its first turn asks for.
    void prepare(glim::testing::ToolCall firstCall) {
        if (prepareHome()) model.emplace(std::move(firstCall));
    }
    // Starts the model server with its script.
    void prepare(glim::testing::ModelServer::Script script) {
        if (prepareHome()) model.emplace(std::move(script));
    }

private:
    // False when the test was skipped.
    bool prepareHome() {
        if (!std::filesystem::exists(GLIM_CLAUDE_CLI_PATH)) {
            skip();
            return false;
        }
        variables.set("HOME", home.path()).unset("CLAUDE_CONFIG_DIR").unset("GLIMAGENTS_INTERNAL_RUN");
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(temporary);
        return true;
    }
    static void skip() {
        GTEST_SKIP() << "Claude Code is not installed at " << GLIM_CLAUDE_CLI_PATH
                     << "; run `make setup` to install it for these tests";
    }

protected:
    Configuration configuration() const {
        Configuration made;
        made.stateDirectoryPath = home.path("s");
        return made;
    }

    std::vector<std::string> claudeEnvironment() const {
        return {"HOME=" + home.path(), "TMPDIR=" + temporary, "PATH=/usr/local/bin:/usr/bin:/bin",
                "ANTHROPIC_API_KEY=dummy",
                "ANTHROPIC_BASE_URL=" + model->baseURL(), "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"};
    }
};

}  // namespace glim::claude::testing
