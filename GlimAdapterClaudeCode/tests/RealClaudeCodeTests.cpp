#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GlimAdapterClaudeCode/tests/RealClaudeCode.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/StreamWait.hpp"

// Runs the pinned Claude Code CLI that setup installs into the build tree against a local model
// server, with the hooks our installer writes, and answers its permission request through the
// queue the way the application does.
namespace glim::claude {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto patience = testing::realPatience;

// The next element, or nothing when the stream ends or nothing comes within the patience.
template <typename T>
std::optional<T> nextWithin(typename AsyncStream<T>::Stream& stream) {
    return glim::testing::nextWithin(stream, patience);
}

class RealClaudeCodePrintTest : public testing::RealClaudeCodeTest {
protected:
    std::string marker = work + "/marker";

    void SetUp() override {
        prepare({"Bash", {{"command", "touch " + marker}, {"description", "Create the marker file"}}});
    }

    sys::Process startClaude() const {
        sys::ProcessOptions options;
        options.arguments = {GLIM_CLAUDE_CLI_PATH, "-p", "Create the marker file."};
        options.environment = claudeEnvironment();
        options.workingDirectory = work;
        options.timeLimit = 120s;
        return sys::Process::start(options);
    }

    // The adapter with its hook source, a store fed by a pump and the queue answering through
    // the adapter; `decide` answers the one approval the run blocks on.
    void runWithApplication(
        const std::function<ResolutionOutcome(ApprovalQueue&, const QueueItem&)>& decide) {
        testing::Application application(configuration());
        ASSERT_TRUE(application.adapter->answersLive());

        sys::Process claude = startClaude();
        std::optional<Snapshot> blocked;
        while (std::optional<Snapshot> snapshot = nextWithin<Snapshot>(application.snapshots)) {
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

        const std::vector<QueueItem> items = application.queue.refresh();
        ASSERT_EQ(items.size(), 1u);
        const ResolutionOutcome outcome = decide(application.queue, items.front());
        EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value));

        const sys::ProcessResult result = claude.wait();
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
        EXPECT_FALSE(result.timedOut);
    }

    // A run of Claude Code on its own: its marker state and exit status.
    std::pair<bool, sys::ExitStatus> runAlone() {
        fs::remove(marker);
        const sys::ProcessResult result = startClaude().wait();
        EXPECT_FALSE(result.timedOut);
        return {fs::exists(marker), result.status};
    }
};

TEST_F(RealClaudeCodePrintTest, AnApprovalFromTheQueueLetsTheCommandRun) {
    runWithApplication([](ApprovalQueue& queue, const QueueItem& item) {
        return queue.decide(item, ApprovalDecision{ApprovalDecision::Approve{}}, ResolutionRoute::owner);
    });
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(model->toolResults().size(), 1u);
}

TEST_F(RealClaudeCodePrintTest, ADenialWithAReasonKeepsTheCommandFromRunningAndReachesTheModel) {
    const std::string reason = "Not on this machine; use the sandbox.";
    runWithApplication([&](ApprovalQueue& queue, const QueueItem& item) {
        return queue.denySelected(item.request, reason);
    });
    EXPECT_FALSE(fs::exists(marker));
    const auto results = model->toolResults();
    ASSERT_FALSE(results.empty());
    EXPECT_NE(results.back().find(reason), std::string::npos) << results.back();
}

TEST_F(RealClaudeCodePrintTest, WithNoApplicationListeningTheRelayFallsBackToClaudeCodesOwnAnswer) {
    const auto bare = runAlone();
    const auto adapter = ClaudeCodeAdapter::make(configuration(), {});
    testing::installHooks(*adapter);
    const auto hooked = runAlone();
    EXPECT_EQ(hooked, bare);
    // In print mode Claude Code's own answer to an unlisted command is a refusal.
    EXPECT_FALSE(hooked.first);
    EXPECT_GT(fs::file_size(adapter->settings().spoolPath), 0u) << "the hooks did not run";
    EXPECT_EQ(model->toolResults().size(), 2u);
}

}  // namespace
}  // namespace glim::claude
