#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimAdapterClaudeCode/tests/ModelServer.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Queue/AdapterApprovalResolver.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

// Runs the pinned Claude Code CLI that setup installs into the build tree against a local model
// server, with the hooks our installer writes, and answers its permission request through the
// queue the way the application does.
namespace glim::claude {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto patience = 60s;

// The next element, or nothing when the stream ends or nothing comes within the patience.
template <typename T>
std::optional<T> nextWithin(typename AsyncStream<T>::Stream& stream) {
    return glim::testing::nextWithin(stream, patience);
}

class RealClaudeCodeTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory home{"glim-rcc"};
    glim::testing::ScopedEnvironment variables;
    std::string work = home.path("work");
    std::string marker = work + "/marker";
    std::optional<testing::ModelServer> model;

    void SetUp() override {
        if (!fs::exists(GLIM_CLAUDE_CLI_PATH))
            GTEST_SKIP() << "Claude Code is not installed at " << GLIM_CLAUDE_CLI_PATH
                         << "; run `make setup` to install it for these tests";
        variables.set("HOME", home.path()).unset("CLAUDE_CONFIG_DIR").unset("GLIMAGENTS_INTERNAL_RUN");
        fs::create_directories(work);
        model.emplace(testing::ToolCall{
            "Bash", {{"command", "touch " + marker}, {"description", "Create the marker file"}}});
    }

    Configuration configuration() const {
        Configuration made;
        made.stateDirectoryPath = home.path("s");
        return made;
    }

    // Writes the hooks with our own installer, `glim` as the relay.
    void installHooks(const ClaudeCodeAdapter& adapter) const {
        hooks::HookInstaller::install(adapter.hookSettings(fileLocation(GLIM_HELPER_PATH)),
                                      adapter.hookSettingsURL(), adapter.hookConfigLayout(),
                                      Clock::system()->now());
    }

    sys::Process startClaude() const {
        sys::ProcessOptions options;
        options.arguments = {GLIM_CLAUDE_CLI_PATH, "-p", "Create the marker file."};
        options.environment = {"HOME=" + home.path(), "PATH=/usr/local/bin:/usr/bin:/bin",
                               "ANTHROPIC_API_KEY=dummy", "ANTHROPIC_BASE_URL=" + model->baseURL(),
                               "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"};
        options.workingDirectory = work;
        options.timeLimit = 120s;
        return sys::Process::start(options);
    }

    // The adapter with its hook source, a store fed by a pump and the queue answering through
    // the adapter; `decide` answers the one approval the run blocks on.
    void runWithApplication(
        const std::function<ResolutionOutcome(ApprovalQueue&, const QueueItem&)>& decide) {
        const auto adapter = ClaudeCodeAdapter::make(configuration(), {});
        installHooks(*adapter);
        fs::create_directories(fs::path(adapter->settings().spoolPath).parent_path());
        std::ofstream(adapter->settings().spoolPath).flush();
        auto events = adapter->start({});
        ASSERT_TRUE(adapter->answersLive());

        const auto store = AgentStore::make({});
        store->registerHarness(adapter->identity(), adapter->capabilities());
        auto snapshots = store->subscribe();
        std::jthread pump([&](std::stop_token stop) { store->consume(events, stop); });
        ApprovalQueue queue(
            store,
            std::make_shared<AdapterApprovalResolver>(std::vector<std::shared_ptr<HarnessAdapter>>{adapter}),
            RiskClassifier{}, [](OwnerStatus) { return std::nullopt; }, nullptr);

        sys::Process claude = startClaude();
        std::optional<Snapshot> blocked;
        while (std::optional<Snapshot> snapshot = nextWithin<Snapshot>(snapshots)) {
            if (!snapshot->approvals.empty()) {
                blocked = std::move(snapshot);
                break;
            }
        }
        if (!blocked) claude.kill();
        ASSERT_TRUE(blocked) << "no approval reached the store";
        ASSERT_EQ(blocked->approvals.size(), 1u);
        const ApprovalRequest& approval = blocked->approvals.front();
        EXPECT_EQ(approval.toolName, "Bash");
        EXPECT_EQ(approval.shellCommand, "touch " + marker);
        EXPECT_TRUE(approval.answerable);
        EXPECT_EQ(blocked->blockedSessions(), std::set<SessionID>{approval.session});
        bool listed = false;
        for (const auto& agent : blocked->agents) listed = listed || agent->id == approval.session;
        EXPECT_TRUE(listed) << "the blocked session is not in the snapshot";

        const std::vector<QueueItem> items = queue.refresh();
        ASSERT_EQ(items.size(), 1u);
        const ResolutionOutcome outcome = decide(queue, items.front());
        EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value));

        const sys::ProcessResult result = claude.wait();
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
        EXPECT_FALSE(result.timedOut);
        adapter->stop({});
        pump.request_stop();
    }

    // A run of Claude Code on its own: its marker state and exit status.
    std::pair<bool, sys::ExitStatus> runAlone() {
        fs::remove(marker);
        const sys::ProcessResult result = startClaude().wait();
        EXPECT_FALSE(result.timedOut);
        return {fs::exists(marker), result.status};
    }
};

TEST_F(RealClaudeCodeTest, AnApprovalFromTheQueueLetsTheCommandRun) {
    runWithApplication([](ApprovalQueue& queue, const QueueItem& item) {
        return queue.decide(item, ApprovalDecision{ApprovalDecision::Approve{}}, ResolutionRoute::owner);
    });
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(model->toolResults().size(), 1u);
}

TEST_F(RealClaudeCodeTest, ADenialWithAReasonKeepsTheCommandFromRunningAndReachesTheModel) {
    const std::string reason = "Not on this machine; use the sandbox.";
    runWithApplication([&](ApprovalQueue& queue, const QueueItem& item) {
        return queue.denySelected(item.request, reason);
    });
    EXPECT_FALSE(fs::exists(marker));
    const auto results = model->toolResults();
    ASSERT_FALSE(results.empty());
    EXPECT_NE(results.back().find(reason), std::string::npos) << results.back();
}

TEST_F(RealClaudeCodeTest, WithNoApplicationListeningTheRelayFallsBackToClaudeCodesOwnAnswer) {
    const auto bare = runAlone();
    const auto adapter = ClaudeCodeAdapter::make(configuration(), {});
    installHooks(*adapter);
    const auto hooked = runAlone();
    EXPECT_EQ(hooked, bare);
    // In print mode Claude Code's own answer to an unlisted command is a refusal.
    EXPECT_FALSE(hooked.first);
    EXPECT_GT(fs::file_size(adapter->settings().spoolPath), 0u) << "the hooks did not run";
    EXPECT_EQ(model->toolResults().size(), 2u);
}

}  // namespace
}  // namespace glim::claude
