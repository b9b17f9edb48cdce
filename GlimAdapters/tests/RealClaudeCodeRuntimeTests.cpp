/*
 * Drives whole CLI runs through three fixtures, each of which first prepares what the local model
 * will answer. The approval tests block a run on one shell command, decide it through the
 * runtime's queue and check both the marker file and what the model was told. The away test
 * follows one hand-off record through the update stream while the owner's status changes. The
 * supervise test calls the helper as a separate process before and after the runtime stops, then
 * compares thread counts. In the approval and away tests the runtime must be up before the CLI
 * starts, since it has to observe the run from its beginning.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "GlimAdapters/tests/RealRuntime.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/StreamWait.hpp"

// Runs the pinned Claude Code CLI against a local model server with the hooks our installer writes,
// observed and answered by the runtime in this process, the way the application runs it.
namespace glim::adapters {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto patience = glim::testing::realPatience;

// Returns as soon as the process is started, so the caller can act on the runtime while the CLI
// runs, and then has to collect it with wait() or end it with kill().
sys::Process startClaude(const std::vector<std::string>& environment, const std::string& work,
                         const std::string& prompt) {
    sys::ProcessOptions options;
    options.arguments = {GLIM_CLAUDE_CLI_PATH, "-p", prompt};
    options.environment = environment;
    options.workingDirectory = work;
    options.timeLimit = 120s;
    return sys::Process::start(options);
}

class RealClaudeCodeApprovalTest : public glim::testing::RealClaudeCodeTest {
protected:
    // The initializer reads work from the base class, which is constructed before this member.
    std::string marker = work + "/marker";

    void SetUp() override {
        prepare({"Bash", {{"command", "touch " + marker}, {"description", "Create the marker file"}}});
    }

    // `decide` answers the one approval the run blocks on, through the runtime's queue.
    void runAnswered(const std::function<ResolutionOutcome(ApprovalQueue&, const QueueItem&)>& decide) {
        testing::RealRuntime running(configuration());
        ASSERT_TRUE(running.claudeCode());
        ASSERT_TRUE(running.claudeCode()->answersLive());

        sys::Process claude = startClaude(claudeEnvironment(), work, "Create the marker file.");
        const std::optional<Snapshot> blocked = running.snapshotWhere(
            [](const Snapshot& snapshot) { return !snapshot.approvals.empty(); }, patience);
        // The fatal assertion below returns from this function, so a CLI still running is killed
        // first.
        if (!blocked) claude.kill();
        ASSERT_TRUE(blocked) << "no approval reached the store";
        // A fatal failure inside the helper returns only from the helper; this wrapper ends the
        // run here as well, before an unexpected approval is answered.
        ASSERT_NO_FATAL_FAILURE(testing::RealRuntime::expectOneShellApproval(*blocked, "touch " + marker));
        const ApprovalRequest& approval = blocked->approvals.front();
        bool listed = false;
        for (const auto& agent : blocked->agents) listed = listed || agent->id == approval.session;
        EXPECT_TRUE(listed) << "the blocked session is not in the snapshot";

        const std::vector<QueueItem> items = running.queue->refresh();
        ASSERT_EQ(items.size(), 1u);
        const ResolutionOutcome outcome = decide(*running.queue, items.front());
        EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value));
        // An outcome of Resolved only reports on the decision; the store is watched separately
        // until its approvals are empty.
        EXPECT_TRUE(running.snapshotWhere([](const Snapshot& snapshot) { return snapshot.approvals.empty(); },
                                          patience))
            << "the answered request still waits in the store";

        // Waiting any earlier would stall, because the CLI is blocked until decide has answered.
        // Exit status 0 is expected after a denial too, since the turn goes on to its end either
        // way.
        const sys::ProcessResult result = claude.wait();
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
        EXPECT_FALSE(result.timedOut);
    }
};

TEST_F(RealClaudeCodeApprovalTest, AnApprovalFromTheQueueLetsTheCommandRun) {
    runAnswered([](ApprovalQueue& queue, const QueueItem& item) {
        return queue.decide(item, ApprovalDecision{ApprovalDecision::Approve{}}, ResolutionRoute::owner);
    });
    // The marker comes only from the touch command itself, so its existence shows that the command
    // ran and not merely that the approval was recorded.
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(model->toolResults().size(), 1u);
}

TEST_F(RealClaudeCodeApprovalTest, ADenialWithAReasonKeepsTheCommandFromRunningAndReachesTheModel) {
    const std::string reason = "Not on this machine; use the sandbox.";
    runAnswered([&](ApprovalQueue& queue, const QueueItem& item) {
        return queue.denySelected(item.request, reason);
    });
    EXPECT_FALSE(fs::exists(marker));
    const auto results = model->toolResults();
    // Guards the back() calls below, which need a non-empty vector.
    ASSERT_FALSE(results.empty());
    EXPECT_NE(results.back().find(reason), std::string::npos) << results.back();
}

class RealClaudeCodeAwayTest : public glim::testing::RealClaudeCodeTest {
protected:
    const std::string workDone = "I changed the parser.";
    const std::string report =
        "Completed: the parser.\nChanged: parser.cpp.\nChecks: none.\nUnresolved: nothing.";

    void SetUp() override {
        prepare(glim::testing::ModelServer::answeringBy(workDone, {{"Prepare a concise handoff", report}}));
    }
};

// The Stop reply {"decision":"block","reason":R} makes the tool send R to the model inside a user text
// of its own wording; the next Stop carries the model's answer as its last assistant message, which
// settles the record.
TEST_F(RealClaudeCodeAwayTest, AwayATextOnlyTurnLeavesItsReportAndComingBackClosesTheEpisode) {
    testing::RealRuntime running(configuration());
    ASSERT_TRUE(running.claudeCode());
    running.owner->setStatus(OwnerStatus::away);
    // Subscribed before the CLI starts, so that the short-lived preparing state is not missed.
    auto handoffs = running.runtime.awayHandoffs()->updates();

    sys::Process claude = startClaude(claudeEnvironment(), work, "Fix the parser.");
    bool preparing = false;
    std::optional<AwayHandoff> ready;
    // Follows the first record until it leaves preparing. With updates of no records, then
    // preparing, then ready, the first is skipped, the second sets the flag and the third is kept
    // and ends the loop. Patience applies to each wait, not to the loop as a whole; when a wait
    // yields nothing, ready stays empty and the assertion after the loop fails.
    while (auto snapshot = glim::testing::nextWithin(handoffs, patience)) {
        if (snapshot->records.empty()) continue;
        const AwayHandoff& record = snapshot->records.front();
        preparing = preparing || record.state == AwayHandoff::State::preparing;
        if (record.state != AwayHandoff::State::preparing) {
            ready = record;
            break;
        }
    }
    const sys::ProcessResult result = claude.wait();
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    EXPECT_NE(result.standardOutput.find(report), std::string::npos) << result.standardOutput;

    EXPECT_TRUE(preparing) << "the turn's end prepared no record";
    ASSERT_TRUE(ready) << "no record was settled";
    EXPECT_EQ(ready->state, AwayHandoff::State::ready);
    EXPECT_EQ(ready->summary, report);
    EXPECT_EQ(ready->harness, running.claudeCode()->identity());
    // The owner is still away here, so a settled record must not yet have its episode closed.
    EXPECT_FALSE(ready->episodeClosedAt);
    bool feedback = false;
    for (const std::string& text : model->userTexts())
        feedback = feedback || text.find(CompletionHandoff::prompt) != std::string::npos;
    EXPECT_TRUE(feedback) << "the hand-off prompt did not reach the model intact";

    // The same subscription is read on, and updates whose record has no closing time are passed
    // over. Closing must leave the record ready with its summary unchanged.
    running.owner->setStatus(OwnerStatus::available);
    std::optional<AwayHandoff> closed;
    while (auto snapshot = glim::testing::nextWithin(handoffs, patience)) {
        if (!snapshot->records.empty() && snapshot->records.front().episodeClosedAt) {
            closed = snapshot->records.front();
            break;
        }
    }
    ASSERT_TRUE(closed) << "coming back did not close the episode";
    EXPECT_TRUE(closed->isReadyForOwner());
    EXPECT_EQ(closed->summary, report);
}

// Linux lists one directory per thread of the process here, so a main thread with two workers
// gives 3.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

class RealClaudeCodeSuperviseTest : public glim::testing::RealClaudeCodeTest {
protected:
    void SetUp() override { prepare(glim::testing::ModelServer::answering("Nothing to do.")); }

    sys::ProcessResult supervise(const std::string& runtimeDirectory) const {
        sys::ProcessOptions options;
        options.arguments = {GLIM_HELPER_PATH, "supervise", "status"};
        // The helper gets only these variables. Its state and runtime directories have to match
        // those of the runtime in this process, or the two would not meet.
        options.environment = {"HOME=" + home.path(),
                               "GLIMAGENTS_STATE_DIR=" + configuration().stateDirectory().path,
                               "XDG_RUNTIME_DIR=" + runtimeDirectory, "PATH=/usr/bin:/bin"};
        options.timeLimit = 60s;
        return sys::runProcess(options);
    }
};

TEST_F(RealClaudeCodeSuperviseTest, SuperviseStatusReachesTheRuntimeUntilItStopsAndEveryThreadEndsWithIt) {
    const glim::testing::TemporaryDirectory runtimeDirectory("glim-run");
    // Set before the runtime is constructed, so that it sees the same directory that supervise()
    // hands to the helper.
    variables.set("XDG_RUNTIME_DIR", runtimeDirectory.path());
    Configuration watching = configuration();
    watching.watch.enabled = true;

    // Taken before the runtime exists and compared after the inner scope has destroyed it, so one
    // thread left behind makes the counts differ.
    const std::size_t before = threadCount();
    {
        testing::RealRuntime running(watching, true);
        ASSERT_TRUE(running.runtime.watchAssignmentPath().has_value());
        const sys::ProcessResult served = supervise(runtimeDirectory.path());
        EXPECT_EQ(served.status, sys::ExitStatus::exited(0)) << served.standardError;
        EXPECT_EQ(served.standardOutput, "No session is being watched.\n");

        // The runtime object is still alive after stop(), so the refusal below comes from stopping
        // and not from destruction.
        running.runtime.stop();
        const sys::ProcessResult stopped = supervise(runtimeDirectory.path());
        EXPECT_EQ(stopped.status, sys::ExitStatus::exited(1));
        EXPECT_EQ(stopped.standardError,
                  "glim: Open Glimagents with this profile and wait for Watch to start, then try again.\n");
    }
    EXPECT_EQ(threadCount(), before);
}

}  // namespace
}  // namespace glim::adapters
