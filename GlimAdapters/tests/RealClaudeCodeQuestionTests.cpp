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

// The outcome the answered history gives the request, once it holds one.
std::optional<RequestOutcome> outcomeOf(const Snapshot& snapshot, const PendingRequestID& request) {
    for (const CompletedRequest& completed : snapshot.outcomeHistory->records)
        if (completed.id().request == request) return completed.outcome;
    return std::nullopt;
}

bool readsUnknown(const Snapshot& snapshot) {
    return std::any_of(snapshot.agents.begin(), snapshot.agents.end(), [&](const Agent& agent) {
        return std::holds_alternative<AgentState::Unknown>(snapshot.shownState(agent).value);
    });
}

bool idle(const Snapshot& snapshot) {
    return snapshot.agents.size() == 1 &&
           snapshot.shownState(snapshot.agents.front()) == AgentState{AgentState::Idle{}};
}

// Once a refusal stopped the turn, Claude Code waits for the developer: nothing until the next
// prompt's turn may show the session at work again. From the snapshot `stopped` on, types the
// next prompt and follows the snapshots until its turn starts, failing on any that shows the
// session otherwise than idle.
void expectIdleUntilTheNextPrompt(testing::RealRuntime& running, const glim::testing::Terminal& shell,
                                  const Snapshot& stopped) {
    ASSERT_EQ(stopped.agents.size(), 1u);
    const std::size_t turns = stopped.agents.front()->turnStarts.size();
    shell.type({"Thanks.", "Enter"});
    const std::optional<Snapshot> next = running.snapshotWhere(
        [&](const Snapshot& snapshot) {
            if (snapshot.agents.size() == 1 && snapshot.agents.front()->turnStarts.size() > turns)
                return true;
            EXPECT_TRUE(idle(snapshot)) << "the session left its desk before the next prompt";
            return false;
        },
        patience);
    EXPECT_TRUE(next) << "the next prompt started no turn; the terminal shows:\n" << shell.screen();
}

// No in Claude Code's own prompt, whether the request waits here or was handed back: it ends denied
// at once and the command never runs. Given without an instruction, it stops the turn, which the
// transcript records: the session is idle at its desk, never unknown, until the next prompt.
TEST_F(RealClaudeCodePassThroughTest,
       ARequestRefusedInTheTerminalEndsDeniedAndItsStoppedTurnLeavesTheSessionIdle) {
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
                unknown = unknown || readsUnknown(snapshot);
                return snapshot.approvals.empty() && outcomeOf(snapshot, PendingRequestID{waiting.id}) &&
                       idle(snapshot);
            },
            patience);
        ASSERT_TRUE(refused) << "the refused request or its stopped turn is still open; the terminal shows:\n"
                             << shell.screen();
        EXPECT_FALSE(unknown) << "the session read unknown";
        EXPECT_TRUE(shell.shows("What should Claude do instead?")) << shell.screen();
        EXPECT_EQ(outcomeOf(*refused, PendingRequestID{waiting.id}), RequestOutcome::denied);
        EXPECT_FALSE(fs::exists(marker));
        expectIdleUntilTheNextPrompt(running, shell, *refused);
        shell.type({"C-c"});
        shell.type({"C-c"});
    }
}

// One question, so that a single key answers it in Claude Code's own prompt.
class RealClaudeCodeTerminalQuestionTest : public glim::testing::RealClaudeCodeTerminalTest {
protected:
    void SetUp() override {
        prepare({"AskUserQuestion", {{"questions", {questionsInput()["questions"][0]}}}});
        openTerminal();
    }
};

// A question held here but answered or refused in Claude Code's own prompt ends as its transcript
// records it, answered or declined, and the session never reads unknown: an answer lets the
// turn go on to its end, a refusal stops it, and the session waits at its desk for the next
// prompt. Handed back first, the question's copy from the spool ends declined the same way.
TEST_F(RealClaudeCodeTerminalQuestionTest,
       AQuestionAnsweredOrRefusedInTheTerminalEndsAsTheTranscriptRecords) {
    struct Case {
        const char* what;
        bool handedBack;
        const char* key;
        RequestOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"answered", false, "Enter", RequestOutcome::answered},
        {"refused", false, "Escape", RequestOutcome::declined},
        {"refused once handed back", true, "Escape", RequestOutcome::declined},
    };
    int run = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        testing::RealRuntime running(configuration());
        ASSERT_TRUE(running.claudeCode());
        glim::testing::Terminal shell(home.path("tmux-" + std::to_string(run++)), claudeEnvironment());
        const sys::ProcessResult started =
            shell.start({GLIM_CLAUDE_CLI_PATH, "Ask me how to set up the cache."}, work);
        ASSERT_EQ(started.status, sys::ExitStatus::exited(0)) << started.standardError;
        const std::optional<Snapshot> asked = running.snapshotWhere(
            [](const Snapshot& snapshot) { return !snapshot.inputRequests.empty(); }, patience);
        ASSERT_TRUE(asked) << "no question reached the store; the terminal shows:\n" << shell.screen();
        InputRequest waiting = asked->inputRequests.front();
        ASSERT_TRUE(waiting.answerable);
        if (row.handedBack) {
            running.queue->passThrough(running.queue->refresh().front());
            const std::optional<Snapshot> back = running.snapshotWhere(
                [&](const Snapshot& snapshot) {
                    return !snapshot.inputRequests.empty() && snapshot.inputRequests.front().id != waiting.id;
                },
                patience);
            ASSERT_TRUE(back) << "the passed question did not come back from the spool";
            waiting = back->inputRequests.front();
        }

        ASSERT_TRUE(shell.shows("Which database should the cache use?")) << shell.screen();
        shell.type({row.key});
        bool unknown = false;
        const PendingRequestID request{waiting.id};
        const std::optional<Snapshot> ended = running.snapshotWhere(
            [&](const Snapshot& snapshot) {
                unknown = unknown || readsUnknown(snapshot);
                return snapshot.inputRequests.empty() && outcomeOf(snapshot, request) && idle(snapshot);
            },
            patience);
        ASSERT_TRUE(ended) << "the question or its turn is still open; the terminal shows:\n"
                           << shell.screen();
        EXPECT_FALSE(unknown) << "the session read unknown";
        EXPECT_EQ(outcomeOf(*ended, request), row.outcome);
        if (row.outcome == RequestOutcome::answered) {
            const std::optional<std::string> result = model->firstToolResultWithin(patience);
            ASSERT_TRUE(result);
            EXPECT_NE(result->find("SQLite"), std::string::npos) << *result;
            EXPECT_TRUE(shell.shows("Done.")) << shell.screen();
        } else {
            EXPECT_TRUE(shell.shows("Declined to answer")) << shell.screen();
            expectIdleUntilTheNextPrompt(running, shell, *ended);
        }
        shell.type({"C-c"});
        shell.type({"C-c"});
    }
}

// How the session's AskUserQuestion call ended, once it did: its failure text, or "succeeded".
std::optional<std::string> questionCallEnding(const Snapshot& snapshot) {
    for (const SharedValue<Agent>& agent : snapshot.agents) {
        for (const OutputEntry& entry : agent->output) {
            if (entry.kind != OutputEntry::Kind::tool || entry.toolName != "AskUserQuestion" ||
                !entry.outcome)
                continue;
            if (const auto* failed = std::get_if<ToolOutcome::Failed>(&entry.outcome->value))
                return failed->output;
            return "succeeded";
        }
    }
    return std::nullopt;
}

// Declined by owner status Away or Off, a question ends as a denied approval does: its call ends
// with the refusal, "declined" as its outcome reads, and Claude Code takes the refusal and goes
// on. So does a question refused in Claude Code's own prompt.
TEST_F(RealClaudeCodeTerminalQuestionTest, AQuestionDeclinedByOwnerStatusEndsItsCallDeclined) {
    struct Case {
        const char* what;
        std::optional<OwnerStatus> status;
    };
    const std::vector<Case> cases = {
        {"away", OwnerStatus::away},
        {"off", OwnerStatus::off},
        {"refused in the terminal", std::nullopt},
    };
    int run = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        testing::RealRuntime running(configuration());
        ASSERT_TRUE(running.claudeCode());
        // The status an earlier row chose is saved, and this runtime may restore it.
        running.owner->setStatus(OwnerStatus::available);
        // The turn cannot end while the model holds its reply to the refusal, so only the refusal
        // itself can end the call.
        model->hold(patience);
        glim::testing::Terminal shell(home.path("tmux-declined-" + std::to_string(run++)),
                                      claudeEnvironment());
        const sys::ProcessResult started =
            shell.start({GLIM_CLAUDE_CLI_PATH, "Ask me how to set up the cache."}, work);
        ASSERT_EQ(started.status, sys::ExitStatus::exited(0)) << started.standardError;
        const std::optional<Snapshot> asked = running.snapshotWhere(
            [](const Snapshot& snapshot) {
                return !snapshot.inputRequests.empty() && snapshot.inputRequests.front().answerable;
            },
            patience);
        ASSERT_TRUE(asked) << "no question reached the store; the terminal shows:\n" << shell.screen();
        const PendingRequestID request{asked->inputRequests.front().id};
        if (row.status) {
            running.owner->setStatus(*row.status);
        } else {
            ASSERT_TRUE(shell.shows("Which database should the cache use?")) << shell.screen();
            shell.type({"Escape"});
        }
        const std::optional<Snapshot> ended = running.snapshotWhere(
            [&](const Snapshot& snapshot) {
                return snapshot.inputRequests.empty() && outcomeOf(snapshot, request) &&
                       questionCallEnding(snapshot);
            },
            patience);
        ASSERT_TRUE(ended) << "the declined question or its call is still open; the terminal shows:\n"
                           << shell.screen();
        EXPECT_EQ(outcomeOf(*ended, request), RequestOutcome::declined);
        EXPECT_EQ(questionCallEnding(*ended), "declined");
        model->release();
        if (row.status) {
            EXPECT_TRUE(shell.shows("Done.")) << shell.screen();
        }
        shell.type({"C-c"});
        shell.type({"C-c"});
    }
}

}  // namespace
}  // namespace glim::adapters
