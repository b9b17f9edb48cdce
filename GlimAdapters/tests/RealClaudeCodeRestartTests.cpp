#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "GlimAdapters/tests/RealRuntime.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ClaudeCodeTerminal.hpp"
#include "GlimTesting/ClaudeQuestions.hpp"
#include "GlimTesting/StreamWait.hpp"

// The program quit and started again while Claude Code runs on in its terminal: what the terminal
// answered before holds after the start, as the session's transcript records it.
namespace glim::adapters {
namespace {

namespace fs = std::filesystem;

constexpr auto patience = glim::testing::realPatience;

using glim::testing::questionsInput;

std::optional<RequestOutcome> outcomeOf(const Snapshot& snapshot, const PendingRequestID& request) {
    for (const CompletedRequest& completed : snapshot.outcomeHistory->records)
        if (completed.id().request == request) return completed.outcome;
    return std::nullopt;
}

bool idle(const Snapshot& snapshot) {
    return snapshot.agents.size() == 1 &&
           snapshot.shownState(snapshot.agents.front()) == AgentState{AgentState::Idle{}};
}

// The request has ended with an outcome in the answered history, and the session is idle.
bool endedAndIdle(const Snapshot& snapshot, const PendingRequestID& request) {
    return snapshot.pendingRequests().empty() && outcomeOf(snapshot, request) && idle(snapshot);
}

bool runs(const Snapshot& snapshot, const std::string& toolName) {
    return std::any_of(snapshot.agents.begin(), snapshot.agents.end(), [&](const Agent& agent) {
        return agent.currentCall && agent.currentCall->rawName == toolName;
    });
}

// The activity row of the session's call of that tool, newest first.
std::optional<OutputEntry> callRow(const Snapshot& snapshot, const std::string& toolName) {
    if (snapshot.agents.size() != 1) return std::nullopt;
    const OutputLog& output = snapshot.agents.front()->output;
    for (std::size_t index = output.size(); index > 0; --index) {
        const OutputEntry& entry = output[index - 1];
        if (entry.kind == OutputEntry::Kind::tool && entry.toolName == toolName) return entry;
    }
    return std::nullopt;
}

bool readsDenied(const std::optional<OutputEntry>& row) {
    if (!row || !row->outcome) return false;
    const auto* failed = std::get_if<ToolOutcome::Failed>(&row->outcome->value);
    return failed && failed->output == "denied";
}

// Quits the program and starts it again over the same state folder and spool, its hooks already
// written.
void restart(std::optional<testing::RealRuntime>& running, const Configuration& configuration) {
    running.reset();
    running.emplace(Runtime::Options{.configuration = configuration}, [] {});
}

class RealClaudeCodeRestartTest : public glim::testing::RealClaudeCodeTerminalTest {
protected:
    std::string marker = work + "/marker";
    std::optional<testing::RealRuntime> running;
    std::optional<ApprovalRequest> asked;

    // The program runs; Claude Code in its terminal asks to create the marker, which the queue lists.
    void askToCreateTheMarker() {
        prepare({"Bash", {{"command", "touch " + marker}, {"description", "Create the marker file"}}});
        openTerminal();
        if (unprepared()) return;
        running.emplace(configuration());
        ASSERT_TRUE(running->claudeCode());
        const sys::ProcessResult started = terminal->start(
            {GLIM_CLAUDE_CLI_PATH, "--permission-mode", "default", "Create the marker file."}, work);
        ASSERT_EQ(started.status, sys::ExitStatus::exited(0)) << started.standardError;
        const std::optional<Snapshot> listed = running->snapshotWhere(
            [](const Snapshot& snapshot) { return !snapshot.approvals.empty(); }, patience);
        ASSERT_TRUE(listed) << "no request reached the store; the terminal shows:\n" << terminal->screen();
        asked = listed->approvals.front();
    }
};

// No in Claude Code's own prompt stops the turn; the program quits and starts again while the
// terminal still asks what to do instead: the session is idle, the refused call reads denied, and the
// next prompt's turn does not take it for run.
TEST_F(RealClaudeCodeRestartTest, ACallRefusedInTheTerminalStaysRefusedAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(askToCreateTheMarker());
    if (unprepared()) return;
    const PendingRequestID request{asked->id};
    ASSERT_TRUE(terminal->shows("Do you want to proceed?")) << terminal->screen();
    const std::string prompt = terminal->screen();
    const std::size_t no = prompt.find(". No");
    ASSERT_TRUE(no != std::string::npos && no > 0) << prompt;
    terminal->type({std::string(1, prompt[no - 1])});
    const std::optional<Snapshot> refused = running->snapshotWhere(
        [&](const Snapshot& snapshot) { return endedAndIdle(snapshot, request); }, patience);
    ASSERT_TRUE(refused) << "the refusal did not end the request; the terminal shows:\n"
                         << terminal->screen();
    ASSERT_TRUE(terminal->shows("What should Claude do instead?")) << terminal->screen();

    restart(running, configuration());
    // The replayed start of the call and its recorded refusal are published one after the other; once
    // it reads refused it never reads running again.
    bool refusedRead = false;
    bool ranAgain = false;
    bool listed = false;
    const std::optional<Snapshot> restarted = running->snapshotWhere(
        [&](const Snapshot& snapshot) {
            refusedRead = refusedRead || readsDenied(callRow(snapshot, "Bash"));
            ranAgain = ranAgain || (refusedRead && runs(snapshot, "Bash"));
            listed = listed || !snapshot.approvals.empty();
            return idle(snapshot) && readsDenied(callRow(snapshot, "Bash"));
        },
        patience);
    ASSERT_TRUE(restarted) << "after the start the session is not idle with its call refused";
    EXPECT_FALSE(ranAgain) << "the refused call read as running after the start";
    EXPECT_FALSE(listed) << "the refused request was listed again";
    const std::vector<CompletedRequest>& records = restarted->outcomeHistory->records;
    EXPECT_EQ(std::count_if(
                  records.begin(), records.end(),
                  [&](const CompletedRequest& record) { return record.outcome == RequestOutcome::denied; }),
              1)
        << "the answered history holds the refusal other than once";
    EXPECT_EQ(outcomeOf(*restarted, request), RequestOutcome::denied);

    const std::size_t turns = restarted->agents.front()->turnStarts.size();
    terminal->type({"Thanks.", "Enter"});
    const std::optional<Snapshot> next = running->snapshotWhere(
        [&](const Snapshot& snapshot) {
            return snapshot.agents.size() == 1 && snapshot.agents.front()->turnStarts.size() > turns;
        },
        patience);
    ASSERT_TRUE(next) << "the next prompt started no turn; the terminal shows:\n" << terminal->screen();
    EXPECT_FALSE(runs(*next, "Bash"));
    EXPECT_TRUE(readsDenied(callRow(*next, "Bash"))) << "the next prompt took the refused call for run";
    EXPECT_FALSE(fs::exists(marker));
    terminal->type({"C-c"});
    terminal->type({"C-c"});
}

// Denied from the queue, the call never runs and the turn goes on to its end; after a restart the
// call still reads denied with its reason, never running, and nothing is asked again.
TEST_F(RealClaudeCodeRestartTest, ACallDeniedFromTheQueueStaysDeniedAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(askToCreateTheMarker());
    if (unprepared()) return;
    const PendingRequestID request{asked->id};
    EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(
        running->queue->denySelected(PendingRequest{*asked}, "Keep the logs.").value));
    const auto deniedWithItsReason = [](const Snapshot& snapshot) {
        const std::optional<OutputEntry> row = callRow(snapshot, "Bash");
        const auto* failed =
            row && row->outcome ? std::get_if<ToolOutcome::Failed>(&row->outcome->value) : nullptr;
        return failed && failed->output == "denied: Keep the logs.";
    };
    const std::optional<Snapshot> denied = running->snapshotWhere(
        [&](const Snapshot& snapshot) {
            return endedAndIdle(snapshot, request) && deniedWithItsReason(snapshot);
        },
        patience);
    ASSERT_TRUE(denied) << "the denied call's turn did not end; the terminal shows:\n" << terminal->screen();

    restart(running, configuration());
    bool listed = false;
    const std::optional<Snapshot> restarted = running->snapshotWhere(
        [&](const Snapshot& snapshot) {
            listed = listed || !snapshot.approvals.empty();
            return idle(snapshot) && deniedWithItsReason(snapshot);
        },
        patience);
    ASSERT_TRUE(restarted) << "after the start the denied call does not read denied";
    EXPECT_FALSE(listed) << "the denied request was listed again";
    EXPECT_FALSE(runs(*restarted, "Bash"));
    EXPECT_EQ(restarted->outcomeHistory->records.size(), 1u);
    EXPECT_FALSE(fs::exists(marker));
    terminal->type({"C-c"});
    terminal->type({"C-c"});
}

// A question answered in Claude Code's own prompt, then a restart: the question is not listed again,
// and the answered history holds it once.
TEST_F(RealClaudeCodeRestartTest, AQuestionAnsweredInTheTerminalIsNotAskedAgainAfterARestart) {
    prepare({"AskUserQuestion", {{"questions", {questionsInput()["questions"][0]}}}});
    openTerminal();
    if (unprepared()) return;
    running.emplace(configuration());
    ASSERT_TRUE(running->claudeCode());
    const sys::ProcessResult started =
        terminal->start({GLIM_CLAUDE_CLI_PATH, "Ask me how to set up the cache."}, work);
    ASSERT_EQ(started.status, sys::ExitStatus::exited(0)) << started.standardError;
    const std::optional<Snapshot> question = running->snapshotWhere(
        [](const Snapshot& snapshot) { return !snapshot.inputRequests.empty(); }, patience);
    ASSERT_TRUE(question) << "no question reached the store; the terminal shows:\n" << terminal->screen();
    const PendingRequestID request{question->inputRequests.front().id};
    ASSERT_TRUE(terminal->shows("Which database should the cache use?")) << terminal->screen();
    terminal->type({"Enter"});
    const std::optional<Snapshot> answered = running->snapshotWhere(
        [&](const Snapshot& snapshot) { return endedAndIdle(snapshot, request); }, patience);
    ASSERT_TRUE(answered) << "the answer did not end the question; the terminal shows:\n"
                          << terminal->screen();
    EXPECT_EQ(outcomeOf(*answered, request), RequestOutcome::answered);
    ASSERT_TRUE(terminal->shows("Done.")) << terminal->screen();

    // The relay still held when the program quits spools the question as it ends, as a user's restart
    // a moment later finds it.
    running.reset();
    const std::string spool = claude::ClaudeCodeAdapter::readSettings(configuration(), {}).spoolPath;
    ASSERT_TRUE(glim::testing::eventually(
        [&] {
            std::ifstream lines(spool);
            for (std::string line; std::getline(lines, line);)
                if (line.find(R"("hook_event_name":"PermissionRequest")") != std::string::npos) return true;
            return false;
        },
        patience))
        << "the question's relay spooled nothing once the program quit";
    restart(running, configuration());
    bool listed = false;
    const std::optional<Snapshot> restarted = running->snapshotWhere(
        [&](const Snapshot& snapshot) {
            listed = listed || !snapshot.inputRequests.empty();
            return idle(snapshot) && !snapshot.outcomeHistory->records.empty();
        },
        patience);
    ASSERT_TRUE(restarted) << "after the start the session is not idle";
    EXPECT_FALSE(listed) << "the answered question was listed again";

    // The session's next hook would settle a question listed again as resolved elsewhere.
    terminal->type({"Thanks.", "Enter"});
    const std::optional<Snapshot> next = running->snapshotWhere(
        [&](const Snapshot& snapshot) {
            listed = listed || !snapshot.inputRequests.empty();
            return idle(snapshot) &&
                   snapshot.agents.front()->turnStarts.size() > restarted->agents.front()->turnStarts.size();
        },
        patience);
    ASSERT_TRUE(next) << "the next prompt's turn did not end; the terminal shows:\n" << terminal->screen();
    EXPECT_FALSE(listed) << "the answered question was listed again";
    ASSERT_EQ(next->outcomeHistory->records.size(), 1u)
        << "the answered history holds the question other than once";
    EXPECT_EQ(next->outcomeHistory->records.front().outcome, RequestOutcome::answered);
    terminal->type({"C-c"});
    terminal->type({"C-c"});
}

}  // namespace
}  // namespace glim::adapters
