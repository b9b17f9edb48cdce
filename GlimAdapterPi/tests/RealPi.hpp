#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterPi/Adapter/PiAdapter.hpp"
#include "GlimCore/History/LocalOutcomePersistence.hpp"
#include "GlimCore/Queue/AdapterApprovalResolver.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimHookTransport/Setup/ExtensionInstaller.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ChatCompletionsServer.hpp"
#include "GlimTesting/HarnessNode.hpp"
#include "GlimTesting/RealTool.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

// What the tests against the pinned pi CLI share: a private home whose models.json names the
// loopback chat-completions server, the extension written by our own installer, and the
// application's side of a run.
namespace glim::pi::testing {

using namespace std::chrono_literals;

inline void installExtension(const PiAdapter& adapter) {
    hooks::ExtensionInstaller::install(adapter.extensionSource(), adapter.extensionURL());
}

// The adapter on its spool and socket, a store fed by a pump that also keeps every event, and the
// queue answering through the adapter. Stopped and joined when it ends.
class Application {
public:
    // With `history`, the answered history is read from there before the adapter starts, as the
    // runtime does, and kept there.
    explicit Application(const Configuration& configuration,
                         std::shared_ptr<OutcomePersistence> history = nullptr)
        : adapter(PiAdapter::make(configuration, {})),
          store(restored(AgentStore::make({.historyPersistence = std::move(history)}))),
          snapshots(store->subscribe()),
          queue(
              store,
              std::make_shared<AdapterApprovalResolver>(
                  std::vector<std::shared_ptr<HarnessAdapter>>{adapter}),
              RiskClassifier{}, [](OwnerStatus) { return std::nullopt; }, nullptr),
          events_(installedAndStarted(*adapter)) {
        store->registerHarness(adapter->identity(), adapter->capabilities());
        pump_ = std::jthread([this](std::stop_token stop) {
            while (std::optional<AgentEvent> event = events_.next(stop)) {
                {
                    std::lock_guard lock(mutex_);
                    seen_.push_back(*event);
                }
                arrived_.notify_all();
                store->apply(*event);
            }
        });
    }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application() {
        adapter->stop({});
        pump_.request_stop();
    }

    std::vector<AgentEvent> events() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    // Every event so far, once one of kind `Case` has arrived within the patience.
    template <class Case>
    std::vector<AgentEvent> eventsUntil(std::chrono::seconds patience = 60s) const {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, patience, [this] {
            return std::any_of(seen_.begin(), seen_.end(), [](const AgentEvent& event) {
                return std::holds_alternative<Case>(event.kind.value);
            });
        });
        return seen_;
    }

    // The first snapshot that `wanted` takes within the patience.
    template <class Predicate>
    std::optional<Snapshot> awaitSnapshot(Predicate wanted, std::chrono::seconds patience = 60s) {
        const glim::testing::GiveUp giveUp(patience);
        while (std::optional<Snapshot> snapshot = snapshots.next(giveUp.token()))
            if (wanted(*snapshot)) return snapshot;
        return std::nullopt;
    }

    const std::shared_ptr<PiAdapter> adapter;
    const std::shared_ptr<AgentStore> store;
    AsyncStream<Snapshot>::Stream snapshots;
    ApprovalQueue queue;

private:
    static std::shared_ptr<AgentStore> restored(std::shared_ptr<AgentStore> made) {
        made->restoreHistory();
        return made;
    }
    static AsyncStream<AgentEvent>::Stream installedAndStarted(PiAdapter& adapter) {
        installExtension(adapter);
        return adapter.start({});
    }

    AsyncStream<AgentEvent>::Stream events_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<AgentEvent> seen_;
    std::jthread pump_;
};

// A private home for one run; skips the test when setup could not install the CLI (fails it in CI).
class RealPiTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory home{"glim-rpi"};
    glim::testing::ScopedEnvironment variables;
    std::string work = home.path("work");
    std::optional<glim::testing::ChatCompletionsServer> model;

    void SetUp() override {
        GLIM_REQUIRE_REAL_TOOL("pi", GLIM_PI_CLI_PATH);
        variables.isolateHome(home.path()).unset("PI_CODING_AGENT_DIR").unset("PI_CODING_AGENT_SESSION_DIR");
        variables.unset("GLIMAGENTS_INTERNAL_RUN");
        model.emplace();
        std::filesystem::create_directories(home.path(".pi/agent"));
        std::filesystem::create_directories(work + "/scratch");
        home.write(".pi/agent/models.json", model->modelsDocument().dump());
        home.write(".pi/agent/settings.json", R"({"defaultProvider":"loopback","defaultModel":"test"})");
    }

    // pi starts under node, which a loaded machine makes slow: its version check waits as long as
    // the test waits for the tool.
    Configuration configuration(const std::map<std::string, std::string>& pi = {}) const {
        Configuration made;
        made.stateDirectoryPath = home.path("s");
        made.adapterSettings["pi"] = pi;
        made.adapterSettings["pi"].emplace("versionCheckSeconds", "60");
        return made;
    }

    std::vector<std::string> piEnvironment() const {
        return {"HOME=" + home.path(), "PATH=" + glim::testing::harnessSearchPath(), "PI_TELEMETRY=0"};
    }

    sys::Process startPi(std::vector<std::string> arguments) const {
        sys::ProcessOptions options;
        options.arguments = {GLIM_PI_CLI_PATH, "--offline"};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = piEnvironment();
        options.workingDirectory = work;
        options.timeLimit = 120s;
        return sys::Process::start(options);
    }

    std::string spoolPath() const { return home.path("s/events/pi.jsonl"); }

    // The spool's records, as "event reason-or-message".
    std::vector<std::string> spooled() const {
        std::vector<std::string> records;
        std::ifstream file(spoolPath());
        for (std::string line; std::getline(file, line);) {
            const nlohmann::json payload = nlohmann::json::parse(line)["payload"];
            std::string text = payload["hook_event_name"].get<std::string>();
            if (payload.contains("reason")) text += " " + payload["reason"].get<std::string>();
            records.push_back(text);
        }
        return records;
    }

    // The only session file pi wrote.
    std::vector<nlohmann::json> sessionRecords() const {
        std::vector<nlohmann::json> records;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(home.path(".pi/agent/sessions"))) {
            if (entry.path().extension() != ".jsonl") continue;
            std::ifstream file(entry.path());
            for (std::string line; std::getline(file, line);) records.push_back(nlohmann::json::parse(line));
        }
        return records;
    }
};

// pi in RPC mode, reading its commands from a FIFO the test writes, so one session lives across
// turns.
class RealPiRpcTest : public RealPiTest {
protected:
    std::optional<sys::Process> pi;
    int commands = -1;

    void startRpc() {
        const std::string fifo = home.path("commands");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        sys::ProcessOptions options;
        options.arguments = {"/bin/sh", "-c", "exec \"$0\" --offline --mode rpc < \"$1\"", GLIM_PI_CLI_PATH,
                             fifo};
        options.environment = piEnvironment();
        options.workingDirectory = work;
        options.timeLimit = 180s;
        pi.emplace(sys::Process::start(options));
        commands = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(commands, 0);
    }
    void send(const nlohmann::json& command) const {
        const std::string line = command.dump() + "\n";
        ASSERT_EQ(::write(commands, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    void prompt(const std::string& message) const { send({{"type", "prompt"}, {"message", message}}); }

    void TearDown() override {
        if (commands >= 0) ::close(commands);
        if (pi) {
            pi->kill();
            pi->wait();
        }
    }
};

template <class Predicate>
std::optional<AgentEvent> findEvent(const std::vector<AgentEvent>& events, Predicate wanted) {
    for (const AgentEvent& event : events)
        if (wanted(event)) return event;
    return std::nullopt;
}

}  // namespace glim::pi::testing
