#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapters/tests/RealRuntime.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ClaudeCodeTerminal.hpp"
#include "GlimTesting/ClaudeQuestions.hpp"
#include "GlimTesting/StreamWait.hpp"

// Runs the pinned Claude Code CLI interactively in a private terminal, the way a developer does,
// and answers the questions its model asks through the runtime's queue.
namespace glim::adapters {
namespace {

namespace fs = std::filesystem;

constexpr auto patience = glim::testing::realPatience;

using glim::testing::cacheQuestion;
using glim::testing::checksQuestion;
using glim::testing::questionsInput;

class RealClaudeCodeQuestionTest : public glim::testing::RealClaudeCodeTerminalTest {
protected:
    void SetUp() override {
        prepare({"AskUserQuestion", questionsInput()});
        openTerminal();
    }
};

class RealClaudeCodePassThroughTest : public glim::testing::RealClaudeCodeTerminalTest {
protected:
    std::string marker = work + "/marker";

    void SetUp() override {
        prepare({"Bash", {{"command", "touch " + marker}, {"description", "Create the marker file"}}});
        openTerminal();
    }
};

TEST_F(RealClaudeCodeQuestionTest, QuestionsAnsweredFromTheQueueReachTheModelAsTheToolResult) {
    testing::RealRuntime running(configuration());
    ASSERT_TRUE(running.claudeCode());
    ASSERT_TRUE(running.claudeCode()->answersLive());

    const sys::ProcessResult started =
        terminal->start({GLIM_CLAUDE_CLI_PATH, "Ask me how to set up the cache."}, work);
    ASSERT_EQ(started.status, sys::ExitStatus::exited(0)) << started.standardError;

    std::optional<InputRequest> asked;
    while (std::optional<Snapshot> snapshot = glim::testing::nextWithin(running.snapshots, patience)) {
        if (!snapshot->inputRequests.empty()) {
            asked = snapshot->inputRequests.front();
            break;
        }
    }
    ASSERT_TRUE(asked) << "no question reached the store; the terminal shows:\n" << terminal->screen();
    EXPECT_TRUE(asked->answerable);
    EXPECT_TRUE(asked->blocking);
    ASSERT_EQ(asked->questions.size(), 2u);
    const InputRequest::Question& cache = asked->questions[0];
    EXPECT_EQ(cache.prompt, cacheQuestion);
    EXPECT_EQ(cache.header, "Cache");
    EXPECT_FALSE(cache.allowsMultiple);
    EXPECT_EQ(cache.options, (std::vector<InputRequest::Option>{{"SQLite", "One file, no server"},
                                                                {"Redis", "A separate server"}}));
    const InputRequest::Question& checks = asked->questions[1];
    EXPECT_EQ(checks.prompt, checksQuestion);
    EXPECT_EQ(checks.header, "Checks");
    EXPECT_TRUE(checks.allowsMultiple);
    EXPECT_EQ(checks.options,
              (std::vector<InputRequest::Option>{{"Unit", "The unit tests"}, {"Lint", "The linters"}}));

    const std::vector<QueueItem> items = running.queue->refresh();
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items.front().canAnswerHere());
    running.queue->chooseOption(items.front(), cache.id, 1);
    running.queue->chooseOption(items.front(), checks.id, 1);
    running.queue->chooseOption(items.front(), checks.id, 0);
    const ResolutionOutcome outcome = running.queue->submitAnswer(items.front());
    EXPECT_EQ(outcome, ResolutionOutcome{ResolutionOutcome::Answered{asked->id}});

    const std::optional<std::string> result = model->firstToolResultWithin(patience);
    ASSERT_TRUE(result) << "no tool result reached the model; the terminal shows:\n" << terminal->screen();
    EXPECT_NE(result->find('"' + cacheQuestion + "\"=\"Redis\""), std::string::npos) << *result;
    EXPECT_NE(result->find('"' + checksQuestion + "\"=\"Lint, Unit\""), std::string::npos) << *result;
    EXPECT_TRUE(terminal->shows("Done.")) << terminal->screen();

    terminal->type({"/exit", "Enter"});
    EXPECT_EQ(terminal->exitStatus(), 0) << terminal->screen();
}

// Handed back to the terminal, the request reaches the spool under its own record, which nothing here
// can hand back again; the owner's answer there ends it as soon as Claude Code records it, while the turn is
// still held open.
TEST_F(RealClaudeCodePassThroughTest, ARequestPassedToTheTerminalEndsWhenTheOwnerAnswersThere) {
    testing::RealRuntime running(configuration());
    ASSERT_TRUE(running.claudeCode());
    ASSERT_TRUE(running.claudeCode()->answersLive());
    model->hold(patience);

    const sys::ProcessResult started = terminal->start(
        {GLIM_CLAUDE_CLI_PATH, "--permission-mode", "default", "Create the marker file."}, work);
    ASSERT_EQ(started.status, sys::ExitStatus::exited(0)) << started.standardError;

    std::optional<ApprovalRequest> held;
    while (std::optional<Snapshot> snapshot = glim::testing::nextWithin(running.snapshots, patience)) {
        if (!snapshot->approvals.empty()) {
            held = snapshot->approvals.front();
            break;
        }
    }
    ASSERT_TRUE(held) << "no request reached the store; the terminal shows:\n" << terminal->screen();
    ASSERT_TRUE(held->answerable);
    const std::vector<QueueItem> items = running.queue->refresh();
    ASSERT_EQ(items.size(), 1u);
    running.queue->passThrough(items.front());

    std::optional<ApprovalRequest> spooled;
    while (std::optional<Snapshot> snapshot = glim::testing::nextWithin(running.snapshots, patience)) {
        if (!snapshot->approvals.empty() && snapshot->approvals.front().id != held->id) {
            spooled = snapshot->approvals.front();
            break;
        }
    }
    ASSERT_TRUE(spooled) << "the passed request did not come back from the spool";
    EXPECT_FALSE(spooled->answerable);
    EXPECT_EQ(spooled->shellCommand, "touch " + marker);
    // Waiting in the terminal, it has nothing left to hand back: a second pass-through leaves it.
    const std::vector<QueueItem> waiting = running.queue->refresh();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_FALSE(waiting.front().canPassThroughHere);
    EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::ResolutionUnavailable>(
        running.queue->passThrough(waiting.front()).value));
    EXPECT_EQ(running.queue->refresh().size(), 1u);

    ASSERT_TRUE(terminal->shows("Do you want to proceed?")) << terminal->screen();
    terminal->type({"Enter"});
    const std::optional<std::string> result = model->firstToolResultWithin(patience);
    ASSERT_TRUE(result) << "the command did not run; the terminal shows:\n" << terminal->screen();
    EXPECT_TRUE(fs::exists(marker));
    bool ended = false;
    while (std::optional<Snapshot> snapshot = glim::testing::nextWithin(running.snapshots, patience)) {
        if (snapshot->approvals.empty()) {
            ended = true;
            break;
        }
    }
    // The model has not answered the tool result yet, so only Claude Code's record of the answer
    // (the call's start in its transcript, or the tool's hook) can have ended it.
    EXPECT_TRUE(ended) << "the request answered in the terminal still waits";
    model->release();
    EXPECT_TRUE(terminal->shows("Done.")) << terminal->screen();

    terminal->type({"/exit", "Enter"});
    EXPECT_EQ(terminal->exitStatus(), 0) << terminal->screen();
}

// No in Claude Code's own prompt, whether the request waits here or was handed back: it ends denied
// at once, the session goes on working and never reads unknown, and the command never runs.
TEST_F(RealClaudeCodePassThroughTest, ARequestRefusedInTheTerminalEndsDeniedWhileTheSessionWorksOn) {
    for (const bool handedBack : {false, true}) {
        SCOPED_TRACE(handedBack ? "handed back" : "held");
        testing::RealRuntime running(configuration());
        ASSERT_TRUE(running.claudeCode());
        glim::testing::Terminal shell(home.path(handedBack ? "tmux-back" : "tmux-held"), claudeEnvironment());
        const sys::ProcessResult started = shell.start(
            {GLIM_CLAUDE_CLI_PATH, "--permission-mode", "default", "Create the marker file."}, work);
        ASSERT_EQ(started.status, sys::ExitStatus::exited(0)) << started.standardError;
        const std::optional<Snapshot> asked = running.snapshotWhere(
            [](const Snapshot& snapshot) { return !snapshot.approvals.empty(); }, patience);
        ASSERT_TRUE(asked) << "no request reached the store; the terminal shows:\n" << shell.screen();
        ApprovalRequest waiting = asked->approvals.front();
        if (handedBack) {
            running.queue->passThrough(running.queue->refresh().front());
            const std::optional<Snapshot> back = running.snapshotWhere(
                [&](const Snapshot& snapshot) {
                    return !snapshot.approvals.empty() && snapshot.approvals.front().id != waiting.id;
                },
                patience);
            ASSERT_TRUE(back) << "the passed request did not come back from the spool";
            waiting = back->approvals.front();
        }

        ASSERT_TRUE(shell.shows("Do you want to proceed?")) << shell.screen();
        const std::string prompt = shell.screen();
        const std::size_t no = prompt.find(". No");
        ASSERT_TRUE(no != std::string::npos && no > 0) << prompt;
        shell.type({std::string(1, prompt[no - 1])});
        bool unknown = false;
        const std::optional<Snapshot> refused = running.snapshotWhere(
            [&](const Snapshot& snapshot) {
                for (const Agent& agent : snapshot.agents)
                    unknown = unknown ||
                              std::holds_alternative<AgentState::Unknown>(snapshot.shownState(agent).value);
                return snapshot.approvals.empty();
            },
            patience);
        ASSERT_TRUE(refused) << "the request refused in the terminal still waits; the terminal shows:\n"
                             << shell.screen();
        EXPECT_FALSE(unknown) << "the session read unknown";
        ASSERT_EQ(refused->agents.size(), 1u);
        EXPECT_EQ(refused->shownState(refused->agents.front()),
                  AgentState{AgentState::Working{Activity::thinking}});
        const auto& records = refused->outcomeHistory->records;
        const auto record =
            std::find_if(records.begin(), records.end(), [&](const CompletedRequest& completed) {
                return completed.id().request == PendingRequestID{waiting.id};
            });
        ASSERT_NE(record, records.end());
        EXPECT_EQ(record->outcome, RequestOutcome::denied);
        EXPECT_FALSE(fs::exists(marker));
        shell.type({"C-c"});
        shell.type({"C-c"});
    }
}

}  // namespace
}  // namespace glim::adapters
