// The whole program in this process with the pinned Claude Code CLI run interactively in a
// private terminal, offline against the local model server, answered from the session's pane in
// the office (a click on its character opens it): the model asks two questions through
// AskUserQuestion, one of several choices, which the pane's keys answer, one with a typed "Other",
// and the tool hands the answers to the model as the tool's result; or it asks to run a shell
// command, which the pane approves, denies or hands back to the terminal.
#include "GlimAdapterClaudeCode/tests/ClaudeFixtures.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimTesting/ClaudeQuestions.hpp"
#include "GlimTesting/RelayedHook.hpp"
#include "Tinyquarter/tests/desktop/ComposedRealClaude.hpp"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace glim::app {
namespace {

using namespace std::chrono_literals;
using testing::within;

constexpr auto patience = glim::testing::realPatience;

using glim::testing::cacheQuestion;
using glim::testing::checksQuestion;
using glim::testing::questionsInput;

// What the model is asked to do when a prompt names the build: run the command below, which waits
// until the test lets the build finish, so the test looks while it runs. Claude Code asks about it
// since it writes a file (a bare `sleep 5; echo done` it runs unasked).
const std::string buildPrompt = "Wait for the build, then say done.";
const std::string buildCommand = "until [ -e built ]; do sleep 0.2; done; echo done > build.log";
// The next prompt after a refusal: the model writes a file, which Claude Code asks about.
const std::string notesPrompt = "Write the notes instead.";

class OfficePaneRealClaude : public testing::ComposedRealClaude {
protected:
    void prepareModel() override {
        prepare([notes = work + "/notes.txt"](const glim::testing::Conversation& conversation) {
            const bool wroteNotes =
                conversation.messages.dump().find(R"("name":"Write")") != std::string::npos;
            if (conversation.lastUserMessageMentions(notesPrompt) && !wroteNotes)
                return glim::testing::Reply{"Writing them.",
                                            {{"Write", {{"file_path", notes}, {"content", "alpha"}}}}};
            if (conversation.hasToolResult()) return glim::testing::Reply{"Done."};
            if (conversation.beginsWith(buildPrompt))
                return glim::testing::Reply{
                    "Waiting for it.",
                    {{"Bash", {{"command", buildCommand}, {"description", "Wait for the build"}}}}};
            return glim::testing::Reply{"", {{"AskUserQuestion", questionsInput()}}};
        });
    }
    bool usesTerminal() const override { return true; }

    // Presses `key` and waits for what it does in the pane.
    void press(const std::string& key, const std::function<bool(const SessionPaneView&)>& done) {
        driver.key(key);
        EXPECT_TRUE(
            within(glim::testing::desktopPatience, [&] { return driver.pane() && done(*driver.pane()); }))
            << "after " << key;
    }

    // Claude Code asked to run the build command, its request shown in the session's pane with the
    // keyboard there; the turn's end is held back until the test releases the model.
    std::optional<ApprovalRequest> openBuildRequest() {
        model->hold(patience);
        const sys::ProcessResult started =
            terminal->start({GLIM_CLAUDE_CLI_PATH, "--permission-mode", "default", buildPrompt}, work);
        EXPECT_EQ(started.status, sys::ExitStatus::exited(0)) << started.standardError;
        std::optional<ApprovalRequest> asked;
        within(patience, [&] {
            const std::optional<Snapshot>& snapshot = program->delegate->latestSnapshot();
            if (snapshot && !snapshot->approvals.empty()) asked = snapshot->approvals.front();
            return asked.has_value();
        });
        if (!asked) {
            ADD_FAILURE() << "no request reached the program; the terminal shows:\n" << terminal->screen();
            return std::nullopt;
        }
        EXPECT_EQ(asked->shellCommand, buildCommand);
        driver.clickOn(asked->session);
        EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
            const SessionPaneView* pane = driver.pane();
            return pane && pane->request() && pane->request()->id() == PendingRequestID{asked->id};
        })) << "the pane does not show the request";
        EXPECT_TRUE(driver.hasKeyboard()) << "the pane has not the keyboard";
        if (::testing::Test::HasFailure()) return std::nullopt;
        return asked;
    }

    // Every snapshot the store publishes from now on, in order.
    AsyncStream<Snapshot>::Stream published() const {
        return program->delegate->runtime()->store()->subscribe();
    }

    // Takes `snapshots` in order, the event loop running meanwhile, until `done` takes one or the
    // patience (or `bound`) runs out; that one.
    static std::optional<Snapshot> firstOf(AsyncStream<Snapshot>::Stream& snapshots,
                                           const std::function<bool(const Snapshot&)>& done,
                                           std::chrono::milliseconds bound = patience) {
        std::optional<Snapshot> found;
        within(bound, [&] {
            while (std::optional<Snapshot> snapshot = snapshots.tryNext()) {
                if (done(*snapshot)) {
                    found = std::move(snapshot);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // The first of `snapshots` in which `request` no longer waits: the one the decision made.
    static std::optional<Snapshot> firstWithout(AsyncStream<Snapshot>::Stream& snapshots,
                                                const ApprovalID& request,
                                                std::chrono::milliseconds bound = patience) {
        return firstOf(
            snapshots,
            [&](const Snapshot& snapshot) {
                return std::none_of(snapshot.approvals.begin(), snapshot.approvals.end(),
                                    [&](const ApprovalRequest& waiting) { return waiting.id == request; });
            },
            bound);
    }

    // Presses `key` on the request the pane shows: the snapshot in which it no longer waits.
    std::optional<Snapshot> decide(const std::string& key, const ApprovalRequest& asked,
                                   AsyncStream<Snapshot>::Stream& snapshots) {
        driver.key(key);
        std::optional<Snapshot> decided = firstWithout(snapshots, asked.id);
        EXPECT_TRUE(decided) << key << " left the request waiting; the pane says \"" << driver.status()
                             << "\"; the terminal shows:\n"
                             << terminal->screen();
        return decided;
    }

    static const Agent* agentOf(const Snapshot& snapshot, const SessionID& session) {
        for (const auto& agent : snapshot.agents)
            if (agent->id == session) return &agent.get();
        return nullptr;
    }

    // Whether the office draws `session` working at the desk it holds.
    bool drawnAtItsDesk(const SessionID& session) const {
        const OfficePanelController* shown = office();
        if (!shown || !shown->scene() || !shown->scene()->lastPresentation()) return false;
        const scene::OfficeScene& room = *shown->scene();
        const auto desk = room.occupancy().desks.find(session);
        if (desk == room.occupancy().desks.end()) return false;
        const auto& placements = room.lastPresentation()->placements;
        return std::any_of(
            placements.begin(), placements.end(), [&](const scene::SpritePlacement& placement) {
                return placement.session == session && placement.posture == scene::Posture::deskWork &&
                       placement.position == room.layout().deskSlots.at(desk->second).position;
            });
    }

    // Whether the office draws `session` idle in the chill zone.
    bool drawnIdle(const SessionID& session) const {
        const OfficePanelController* shown = office();
        if (!shown || !shown->scene() || !shown->scene()->lastPresentation()) return false;
        const auto& placements = shown->scene()->lastPresentation()->placements;
        return std::any_of(
            placements.begin(), placements.end(), [&](const scene::SpritePlacement& placement) {
                return placement.session == session && placement.posture == scene::Posture::chillIdle;
            });
    }

    // Follows `snapshots` until `session` is shown idle, the turn's end; fails when it is shown
    // unknown on the way.
    static void followToIdle(AsyncStream<Snapshot>::Stream& snapshots, const SessionID& session) {
        bool unknown = false;
        const std::optional<Snapshot> ended = firstOf(snapshots, [&](const Snapshot& snapshot) {
            const Agent* agent = agentOf(snapshot, session);
            if (!agent) return false;
            const AgentState shown = snapshot.shownState(*agent);
            unknown = unknown || std::holds_alternative<AgentState::Unknown>(shown.value);
            return std::holds_alternative<AgentState::Idle>(shown.value);
        });
        EXPECT_TRUE(ended) << "the turn did not end";
        EXPECT_FALSE(unknown) << "the session read unknown";
    }

    void letTheBuildFinish() const { std::ofstream(work + "/built").close(); }

    // Answers No in Claude Code's own prompt, whichever number it gives that choice.
    void refuseInTheTerminal() const {
        ASSERT_TRUE(terminal->shows("Do you want to proceed?")) << terminal->screen();
        const std::string shown = terminal->screen();
        const std::size_t no = shown.find(". No");
        ASSERT_NE(no, std::string::npos) << shown;
        ASSERT_GT(no, 0u);
        terminal->type({std::string(1, shown[no - 1])});
    }

    // Whether the session's transcript records the owner's refusal in Claude Code's prompt.
    bool transcriptRecordsTheRefusal() const {
        const std::filesystem::path projects = home.path(".claude/projects");
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(projects, error)) {
            if (entry.path().extension() != ".jsonl") continue;
            std::ifstream transcript(entry.path());
            for (std::string line; std::getline(transcript, line);)
                if (line.find(R"("declined-call")") != std::string::npos) return true;
        }
        return false;
    }

    // The outcome the answered history gives `request` in `snapshot`.
    static std::optional<RequestOutcome> outcomeOf(const Snapshot& snapshot, const ApprovalID& request) {
        for (const CompletedRequest& completed : snapshot.outcomeHistory->records)
            if (completed.id().request == PendingRequestID{request}) return completed.outcome;
        return std::nullopt;
    }

    // The first tool result the model was sent, the event loop running while it waits.
    std::optional<std::string> toolResult() const {
        std::optional<std::string> result;
        within(patience, [&] { return (result = model->firstToolResultWithin(0ms)).has_value(); });
        return result;
    }

    void exitClaude() {
        EXPECT_TRUE(terminal->shows("Done.")) << terminal->screen();
        terminal->type({"/exit", "Enter"});
        EXPECT_EQ(terminal->exitStatus(), 0) << terminal->screen();
        program->delegate->shutdown();
    }
};

// Let go by Claude Code once answered in its own prompt, a question waits for the transcript's
// record of the answer: the session's pane shows it answered in its terminal with nothing to
// press, and keys pressed there send it nothing; the record then ends it answered. The relay's
// side is played with the hook payloads and the transcript line Claude Code 2.1.358 wrote, since
// Claude Code itself records the answer too soon after letting go for a test to act in between.
TEST_F(OfficePaneRealClaude, AQuestionLetGoBeforeItsRecordShowsAnsweredInItsTerminalWithNoKeys) {
    if (!sessionReady() || unprepared()) return;
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    const claude::ClaudeCodeAdapter::Settings settings =
        claude::ClaudeCodeAdapter::make(configuration(), {})->settings();
    const auto captured = [](const std::string& name) {
        return nlohmann::json::parse(claude::testing::fixtureText("hooks/real-2.1.358/" + name + ".json"));
    };
    const std::string transcript = home.path("let-go.jsonl");
    std::ofstream(transcript).close();
    nlohmann::json call = captured("pre-tool-use-ask");
    nlohmann::json request = captured("permission-request-ask");
    call["transcript_path"] = request["transcript_path"] = transcript;
    call["cwd"] = request["cwd"] = work;
    const SessionID session{HarnessID{"claude-code"}, request["session_id"].get<std::string>()};
    AsyncStream<Snapshot>::Stream snapshots = published();

    glim::testing::relayHook(settings.spoolPath, settings.socketPath, call.dump(), "claude-code");
    ASSERT_TRUE(firstOf(snapshots, [&](const Snapshot& snapshot) {
        const Agent* agent = agentOf(snapshot, session);
        return agent && agent->currentCall.has_value();
    })) << "the question's call never started";
    std::optional<sys::UnixSocket> relay = sys::UnixSocket::connect(settings.socketPath, patience);
    relay->writeAll(request.dump() + "\n", patience);
    const std::optional<Snapshot> asked = firstOf(snapshots, [](const Snapshot& snapshot) {
        return !snapshot.inputRequests.empty() && snapshot.inputRequests.front().answerable;
    });
    ASSERT_TRUE(asked) << "the held question never reached the program";
    const PendingRequestID id{asked->inputRequests.front().id};
    ASSERT_NO_FATAL_FAILURE(driver.clickOn(session));
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        const SessionPaneView* pane = driver.pane();
        return pane && pane->request() && pane->request()->id() == id;
    })) << "the pane does not show the question";

    relay.reset();
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        const SessionPaneView* pane = driver.pane();
        if (!pane || !pane->request() || !pane->request()->request.answeredInTerminal()) return false;
        const QWidget* answered = pane->findChild<QWidget*>("request-answered-in-terminal");
        return answered && answered->isVisible();
    })) << "the pane does not show the question answered in its terminal";
    driver.screenshot("office-pane-claude-let-go");
    // The keys that would answer it or hand it back, then esc, whose closing of the pane shows
    // that the keys before it were handled.
    for (const char* key : {"1", "Return", "p", "Escape"}) driver.key(key);
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return !driver.shows(session); }))
        << "esc did not close the pane";
    const Snapshot waiting = *program->delegate->latestSnapshot();
    ASSERT_EQ(waiting.inputRequests.size(), 1u) << "a key ended the question before its record";
    EXPECT_TRUE(waiting.inputRequests.front().answeredInTerminal);
    for (const CompletedRequest& completed : waiting.outcomeHistory->records) {
        EXPECT_NE(completed.id().request, id) << "a key gave the question an outcome";
    }

    std::istringstream recorded(
        claude::testing::fixtureText("transcripts/real-2.1.358/terminal-questions.jsonl"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(recorded, line);) lines.push_back(line);
    std::ofstream(transcript, std::ios::app) << lines.at(2) << "\n";
    bool unknown = false;
    const std::optional<Snapshot> ended = firstOf(snapshots, [&](const Snapshot& snapshot) {
        if (const Agent* agent = agentOf(snapshot, session))
            unknown =
                unknown || std::holds_alternative<AgentState::Unknown>(snapshot.shownState(*agent).value);
        return snapshot.inputRequests.empty() &&
               std::any_of(snapshot.outcomeHistory->records.begin(), snapshot.outcomeHistory->records.end(),
                           [&](const CompletedRequest& completed) { return completed.id().request == id; });
    });
    ASSERT_TRUE(ended) << "the record did not end the question";
    for (const CompletedRequest& completed : ended->outcomeHistory->records) {
        if (completed.id().request != id) continue;
        EXPECT_EQ(completed.outcome, RequestOutcome::answered);
    }
    EXPECT_FALSE(unknown) << "the session read unknown";
    program->delegate->shutdown();
}

TEST_F(OfficePaneRealClaude, TwoQuestionsAnsweredWithThePanesKeysReachTheModelAsTheToolResult) {
    if (!sessionReady() || unprepared()) return;
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    AppDelegate& shell = *program->delegate;

    const sys::ProcessResult started =
        terminal->start({GLIM_CLAUDE_CLI_PATH, "Ask me how to set up the cache."}, work);
    ASSERT_EQ(started.status, sys::ExitStatus::exited(0)) << started.standardError;
    std::optional<SessionID> asking;
    within(patience, [&] {
        if (shell.latestSnapshot() && !shell.latestSnapshot()->inputRequests.empty())
            asking = shell.latestSnapshot()->inputRequests.front().session;
        return asking.has_value();
    });
    ASSERT_TRUE(asking) << "no question reached the program; the terminal shows:\n" << terminal->screen();

    ASSERT_NO_FATAL_FAILURE(driver.clickOn(*asking));
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        return driver.pane()->request() && driver.pane()->questionCount() == 2;
    })) << "the pane shows no questions";
    ASSERT_TRUE(driver.hasKeyboard()) << "the pane has not the keyboard";
    driver.screenshot("office-pane-claude-questions");

    // The several-choice question: Unit, and a typed "Other".
    press("Tab", [](const SessionPaneView& pane) { return pane.questionForm().activeTab() == 1; });
    press("space", [](const SessionPaneView& pane) { return !pane.questionForm().selections().empty(); });
    press("j", [](const SessionPaneView& pane) { return pane.questionForm().cursor() == 1; });
    press("j", [](const SessionPaneView& pane) { return pane.questionForm().cursor() == 2; });
    press("Return", [](const SessionPaneView& pane) { return pane.questionForm().isTyping(); });
    driver.type("Integration tests");
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
        const auto* editor = driver.pane()->findChild<QPlainTextEdit*>(QStringLiteral("answerEditor"));
        return editor && editor->toPlainText() == QStringLiteral("Integration tests");
    })) << "the typing did not reach the answer editor";
    driver.screenshot("office-pane-claude-other");
    press("Return", [](const SessionPaneView& pane) { return !pane.questionForm().isTyping(); });
    // The first question: Redis, which leaves nothing unanswered.
    press("Tab", [](const SessionPaneView& pane) { return pane.questionForm().activeTab() == 0; });
    press("j", [](const SessionPaneView& pane) { return pane.questionForm().cursor() == 1; });
    press("Return", [](const SessionPaneView& pane) {
        return pane.questionForm().cursor() == pane.questionForm().rowCount() - 1;
    });
    driver.screenshot("office-pane-claude-answered");
    driver.key("1");

    std::optional<std::string> result;
    within(patience, [&] { return (result = model->firstToolResultWithin(0ms)).has_value(); });
    ASSERT_TRUE(result) << "no tool result reached the model; the pane says \"" << driver.status()
                        << "\"; the terminal shows:\n"
                        << terminal->screen();
    EXPECT_NE(result->find('"' + cacheQuestion + "\"=\"Redis\""), std::string::npos) << *result;
    EXPECT_NE(result->find('"' + checksQuestion + "\"=\"Unit, Integration tests\""), std::string::npos)
        << *result;
    EXPECT_TRUE(within(patience, [&] { return terminal->screen().find("Done.") != std::string::npos; }))
        << terminal->screen();

    terminal->type({"/exit", "Enter"});
    EXPECT_EQ(terminal->exitStatus(), 0) << terminal->screen();
    shell.shutdown();
}

// y lets the command run and the session goes on with it: working on the command from the
// snapshot that took the request away, at its desk in the room, until the harness's own events say
// more; the turn then ends idle, never unknown on the way.
TEST_F(OfficePaneRealClaude, AnApprovedCommandKeepsItsSessionWorkingOnItAtItsDesk) {
    if (!sessionReady() || unprepared()) return;
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    const std::optional<ApprovalRequest> asked = openBuildRequest();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(driver.pane()->request()->allowsOneTapApproval());
    AsyncStream<Snapshot>::Stream snapshots = published();

    const std::optional<Snapshot> decided = decide("y", *asked, snapshots);
    ASSERT_TRUE(decided);
    const Agent* agent = agentOf(*decided, asked->session);
    ASSERT_TRUE(agent);
    ASSERT_TRUE(agent->currentCall) << "the approved call is not the session's call";
    EXPECT_EQ(agent->currentCall->shellCommand, buildCommand);
    EXPECT_EQ(decided->shownState(*agent), AgentState{AgentState::Working{agent->currentCall->activity}});

    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] { return drawnAtItsDesk(asked->session); }))
        << "the session is not drawn at its desk while its command runs";
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
        const SessionPaneView* pane = driver.pane();
        return pane && pane->card() && pane->card()->glyph == GlyphState::working;
    })) << "the pane does not read the session working";

    // The command's result reaches the model only once it ran; the turn ends with the model's reply.
    letTheBuildFinish();
    const std::optional<std::string> result = toolResult();
    ASSERT_TRUE(result) << "the command did not run; the terminal shows:\n" << terminal->screen();
    EXPECT_TRUE(std::filesystem::exists(work + "/build.log")) << *result;
    EXPECT_TRUE(drawnAtItsDesk(asked->session)) << "the session left its desk while its turn goes on";
    driver.screenshot("office-pane-claude-approved");
    model->release();
    ASSERT_NO_FATAL_FAILURE(followToIdle(snapshots, asked->session));
    exitClaude();
}

// n refuses the command; Claude Code's model is told and goes on, so the session stays working.
TEST_F(OfficePaneRealClaude, ADeniedCommandLeavesItsSessionWorking) {
    if (!sessionReady() || unprepared()) return;
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    const std::optional<ApprovalRequest> asked = openBuildRequest();
    ASSERT_TRUE(asked);
    AsyncStream<Snapshot>::Stream snapshots = published();

    const std::optional<Snapshot> decided = decide("n", *asked, snapshots);
    ASSERT_TRUE(decided);
    const Agent* agent = agentOf(*decided, asked->session);
    ASSERT_TRUE(agent);
    EXPECT_TRUE(std::holds_alternative<AgentState::Working>(decided->shownState(*agent).value));
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] { return drawnAtItsDesk(asked->session); }))
        << "the session is not drawn at its desk";

    ASSERT_TRUE(toolResult()) << "the denial did not reach the model; the terminal shows:\n"
                              << terminal->screen();
    model->release();
    ASSERT_NO_FATAL_FAILURE(followToIdle(snapshots, asked->session));
    exitClaude();
}

// p hands the request to Claude Code's own prompt, where it still waits: the queue shows it waiting
// there with nothing more to hand back, a second p leaves it, and it ends when the owner answers in
// the terminal, as approved there.
TEST_F(OfficePaneRealClaude, APassedThroughRequestWaitsInTheTerminalUntilItIsAnsweredThere) {
    if (!sessionReady() || unprepared()) return;
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    const std::optional<ApprovalRequest> asked = openBuildRequest();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(driver.pane()->request()->canPassThroughHere);
    AsyncStream<Snapshot>::Stream snapshots = published();

    driver.key("p");
    bool stoppedWaiting = false;
    std::optional<ApprovalRequest> waiting;
    firstOf(snapshots, [&](const Snapshot& snapshot) {
        if (const Agent* agent = agentOf(snapshot, asked->session))
            stoppedWaiting = stoppedWaiting ||
                             !std::holds_alternative<AgentState::Blocked>(snapshot.shownState(*agent).value);
        for (const ApprovalRequest& request : snapshot.approvals)
            if (request.session == asked->session && request.id != asked->id) waiting = request;
        return waiting.has_value();
    });
    EXPECT_FALSE(stoppedWaiting) << "the session stopped waiting while its request went to the terminal";
    ASSERT_TRUE(waiting) << "the request handed to the terminal is not shown waiting there";
    EXPECT_FALSE(waiting->answerable);
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        const SessionPaneView* pane = driver.pane();
        return pane && pane->request() && pane->request()->id() == PendingRequestID{waiting->id};
    })) << "the pane does not show the request waiting in the terminal";
    EXPECT_FALSE(driver.pane()->request()->canPassThroughHere) << "the pane offers to hand it back again";
    driver.screenshot("office-pane-claude-passed-through");

    driver.key("p");
    ASSERT_TRUE(terminal->shows("Do you want to proceed?")) << terminal->screen();
    letTheBuildFinish();
    terminal->type({"Enter"});
    const std::optional<Snapshot> answered = firstWithout(snapshots, waiting->id);
    ASSERT_TRUE(answered) << "the request answered in the terminal still waits";
    const auto& records = answered->outcomeHistory->records;
    const auto record = std::find_if(records.begin(), records.end(), [&](const CompletedRequest& completed) {
        return completed.id().request == PendingRequestID{waiting->id};
    });
    ASSERT_NE(record, records.end());
    EXPECT_EQ(record->outcome, RequestOutcome::approved) << "the request ended before the terminal's answer";
    EXPECT_TRUE(toolResult()) << terminal->screen();
    model->release();
    exitClaude();
}

// No in Claude Code's own prompt, without an instruction, refuses the command there and stops the
// turn: Claude Code waits for the developer, so the request ends denied and the session is idle,
// drawn with the idle ones, never unknown on the way.
TEST_F(OfficePaneRealClaude, ARequestRefusedInTheTerminalLeavesItsSessionIdle) {
    if (!sessionReady() || unprepared()) return;
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    const std::optional<ApprovalRequest> asked = openBuildRequest();
    ASSERT_TRUE(asked);
    AsyncStream<Snapshot>::Stream snapshots = published();

    ASSERT_NO_FATAL_FAILURE(refuseInTheTerminal());
    bool unknown = false;
    const std::optional<Snapshot> refused = firstOf(snapshots, [&](const Snapshot& snapshot) {
        const Agent* agent = agentOf(snapshot, asked->session);
        unknown = unknown || !agent ||
                  std::holds_alternative<AgentState::Unknown>(snapshot.shownState(*agent).value);
        return agent && snapshot.shownState(*agent) == AgentState{AgentState::Idle{}} &&
               outcomeOf(snapshot, asked->id);
    });
    ASSERT_TRUE(refused) << "the request refused in the terminal or its stopped turn is still open; the "
                            "terminal shows:\n"
                         << terminal->screen();
    EXPECT_FALSE(unknown) << "the session read unknown";
    EXPECT_TRUE(refused->approvals.empty());
    EXPECT_EQ(outcomeOf(*refused, asked->id), RequestOutcome::denied);
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] { return drawnIdle(asked->session); }))
        << "the session is not drawn with the idle ones";
    EXPECT_FALSE(std::filesystem::exists(work + "/build.log"));
    driver.screenshot("office-pane-claude-refused-in-terminal");
    model->release();
    terminal->type({"/exit", "Enter"});
    EXPECT_EQ(terminal->exitStatus(), 0) << terminal->screen();
    program->delegate->shutdown();
}

// p hands the request to Claude Code's prompt, still counting the wait from when the agent asked;
// No there ends it denied once the transcript records the refusal, which stops the turn (the
// session idle, never unknown), and the session's next request is the one the pane shows.
TEST_F(OfficePaneRealClaude, ARequestPassedThroughAndRefusedInTheTerminalMakesWayForTheNextOne) {
    if (!sessionReady() || unprepared()) return;
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    const std::optional<ApprovalRequest> asked = openBuildRequest();
    ASSERT_TRUE(asked);
    AsyncStream<Snapshot>::Stream snapshots = published();

    driver.key("p");
    std::optional<ApprovalRequest> waiting;
    firstOf(snapshots, [&](const Snapshot& snapshot) {
        for (const ApprovalRequest& request : snapshot.approvals)
            if (request.session == asked->session && request.id != asked->id) waiting = request;
        return waiting.has_value();
    });
    ASSERT_TRUE(waiting) << "the request handed to the terminal is not shown waiting there";
    EXPECT_EQ(waiting->requestedAt, asked->requestedAt) << "the wait starts again at the hand-back";

    ASSERT_NO_FATAL_FAILURE(refuseInTheTerminal());
    ASSERT_TRUE(within(patience, [&] { return transcriptRecordsTheRefusal(); })) << terminal->screen();
    const std::optional<Snapshot> refused = firstWithout(snapshots, waiting->id);
    ASSERT_TRUE(refused) << "the request refused in the terminal still waits after the transcript said so";
    EXPECT_EQ(outcomeOf(*refused, waiting->id), RequestOutcome::denied);
    EXPECT_TRUE(refused->approvals.empty());
    // The refusal, given without an instruction, stopped the turn there.
    const Agent* refusing = agentOf(*refused, asked->session);
    ASSERT_TRUE(refusing);
    if (refused->shownState(*refusing) != AgentState{AgentState::Idle{}}) {
        ASSERT_NO_FATAL_FAILURE(followToIdle(snapshots, asked->session));
    }

    model->release();
    terminal->type({notesPrompt, "Enter"});
    std::optional<ApprovalRequest> next;
    firstOf(snapshots, [&](const Snapshot& snapshot) {
        if (!snapshot.approvals.empty()) next = snapshot.approvals.front();
        return next.has_value();
    });
    ASSERT_TRUE(next) << "the next request did not reach the program; the terminal shows:\n"
                      << terminal->screen();
    EXPECT_EQ(next->toolName, "Write");
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        const SessionPaneView* pane = driver.pane();
        return pane && pane->request() && pane->request()->id() == PendingRequestID{next->id};
    })) << "the pane does not show the session's next request";
    driver.screenshot("office-pane-claude-next-after-refusal");
    driver.key("y");
    EXPECT_TRUE(within(patience, [&] { return std::filesystem::exists(work + "/notes.txt"); }))
        << terminal->screen();
    exitClaude();
}

}  // namespace
}  // namespace glim::app
