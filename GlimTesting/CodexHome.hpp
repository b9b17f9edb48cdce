#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimAdapterCodex/Channel/AppServerChannel.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Process/PipedProcess.hpp"
#include "GlimTesting/HarnessNode.hpp"
#include "GlimTesting/RealTool.hpp"
#include "GlimTesting/ResponsesServer.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

// What the tests against the pinned Codex CLI share: a private HOME and CODEX_HOME, offline
// against the local Responses server, with the hooks our installer writes trusted as the owner
// trusts them in /hooks. The including test defines GLIM_CODEX_CLI_PATH and GLIM_HELPER_PATH.
namespace glim::testing {

// How long a real run may take for any one step before the test gives up.
constexpr std::chrono::seconds codexPatience{90};

class CodexHome {
public:
    explicit CodexHome(ResponsesServer::Script script) : model(std::move(script)) {
        std::filesystem::create_directories(codexHome());
        std::filesystem::create_directories(work());
        std::ofstream(codexHome() + "/config.toml") << model.providerConfiguration();
        environment = {
            {"HOME", home.path()},
            {"CODEX_HOME", codexHome()},
            {"PATH", harnessSearchPath(std::filesystem::path(GLIM_CODEX_CLI_PATH).parent_path().string() +
                                       ":/usr/bin:/bin")}};
    }
    ~CodexHome() { keepSpooledPayloads(configuration().stateDirectoryPath); }
    CodexHome(const CodexHome&) = delete;
    CodexHome& operator=(const CodexHome&) = delete;

    std::string codexHome() const { return home.path(".codex"); }
    std::string work() const { return home.path("work"); }
    std::string controlSocket() const { return codexHome() + "/app-server-control/app-server-control.sock"; }

    // Rollouts are polled every second, so a new session is seen quickly.
    Configuration configuration() const {
        Configuration made;
        made.stateDirectoryPath = home.path("state");
        made.adapterSettings["codex"] = {{"pollSeconds", "1"}};
        return made;
    }

    // Our installer writes the hooks, then each handler is trusted under the hash Codex lists.
    void installHooks(const codex::CodexAdapter& adapter) {
        hooks::HookInstaller::install(adapter.hookSettings(fileLocation(GLIM_HELPER_PATH)),
                                      adapter.hookSettingsURL(), adapter.hookConfigLayout(),
                                      Clock::system()->now());
        auto channel = startAppServer();
        const nlohmann::json listed = channel->request("hooks/list", nlohmann::json::object(), codexPatience);
        std::ofstream trust(codexHome() + "/config.toml", std::ios::app);
        for (const nlohmann::json& scope : listed.at("data")) {
            for (const nlohmann::json& hook : scope.at("hooks")) {
                trust << "\n[hooks.state.\"" << hook.at("key").get<std::string>() << "\"]\ntrusted_hash = \""
                      << hook.at("currentHash").get<std::string>() << "\"\nenabled = true\n";
            }
        }
        channel->close();
    }

    // `codex app-server` over its standard streams, as an editor starts it.
    sys::PipedProcess startAppServerProcess(const std::vector<std::string>& extraArguments = {}) const {
        sys::ProcessOptions options;
        options.arguments = {"codex", "app-server"};
        options.arguments.insert(options.arguments.end(), extraArguments.begin(), extraArguments.end());
        options.environment = sys::environmentFrom(environment);
        options.lookup = sys::ExecutableLookup::searchPath;
        options.workingDirectory = work();
        return sys::PipedProcess::start(options);
    }

    // An initialized channel to a stdio app server of its own.
    std::unique_ptr<codex::AppServerChannel> startAppServer() const {
        auto child = std::make_shared<sys::PipedProcess>(startAppServerProcess());
        codex::AppServerChannel::Peer peer{.readFd = child->outputFd(),
                                           .write = [child](std::string_view bytes) { child->write(bytes); },
                                           .end = [child] { child->end(); }};
        auto channel = std::make_unique<codex::AppServerChannel>(
            std::move(peer), codex::AppServerChannel::Framing::lines, "glimtest");
        channel->initialize(codexPatience);
        return channel;
    }

    // `codex app-server --listen unix://`, once its control socket is there; nothing when it
    // never appears.
    std::optional<sys::PipedProcess> startControlServer(
        const std::vector<std::string>& extraArguments = {}) const {
        std::vector<std::string> arguments = {"--listen", "unix://"};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        sys::PipedProcess server = startAppServerProcess(arguments);
        const auto giveUp = std::chrono::steady_clock::now() + codexPatience;
        std::error_code error;
        while (!std::filesystem::is_socket(controlSocket(), error)) {
            if (std::chrono::steady_clock::now() > giveUp || server.hasExited()) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return server;
    }

    TemporaryDirectory home{"glim-codex-e2e"};
    ResponsesServer model;
    std::map<std::string, std::string> environment;
};

}  // namespace glim::testing
