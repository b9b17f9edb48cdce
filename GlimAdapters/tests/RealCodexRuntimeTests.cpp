/*
 * Plays scripted model replies to the pinned Codex CLI and checks what the runtime in this process
 * makes of the turn: approvals and questions in the store, decisions taken through the queue,
 * history records, handoffs and failures. A script that calls a tool looks at the call outputs so
 * far: with none it returns the call, with one it ends the turn with plain text. A test starts a
 * turn through the owner, waits for a snapshot, event or message, acts on the queue, and then
 * looks at what came back to the model or the owner. These waits give up after codexPatience, so a
 * step that never happens shows as a failed check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimAdapters/tests/ObservedEvents.hpp"
#include "GlimAdapters/tests/RealRuntime.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimTesting/CodexHome.hpp"
#include "GlimTesting/CodexOwner.hpp"
#include "GlimTesting/RealTool.hpp"
#include "GlimTesting/RelayedHook.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/StreamWait.hpp"

// Runs the pinned Codex CLI against the local Responses server with the hooks our installer
// writes, observed and answered by the runtime in this process, the way the application runs it.
// The test owns the thread, as an editor does, over a stdio app server of its own.
namespace glim::adapters {
namespace {

using Kind = AgentEventKind;
using glim::testing::codexPatience;
// A relative name, so `touch` puts the file in the folder the turn works in; the tests look for it
// under work() to learn whether the command really ran.
const std::string marker = "glim-marker-file";

// The runtime, with Codex its only harness, in a process whose HOME and CODEX_HOME are the
// private home, and the owner's app server beside it; or, given the arguments of one, an app
// server on the control socket that the owner and the runtime both join.
class RealCodexRuntime {
public:
    explicit RealCodexRuntime(glim::testing::ResponsesServer::Script script,
                              std::optional<std::vector<std::string>> controlServerArguments = std::nullopt)
        : codex(std::move(script)) {
        // The variables change before the configuration is made and the runtime is built, because
        // both are meant to see the private home and not the one of whoever runs the tests.
        variables.isolateHome(codex.home.path())
            .set("CODEX_HOME", codex.codexHome())
            .set("PATH", codex.environment.at("PATH"))
            .unset("GLIMAGENTS_INTERNAL_RUN");
        Configuration configuration = codex.configuration();
        configuration.enabledAdapters = {"codex"};
        // RealRuntime calls the second lambda after it has built the Runtime but before it starts
        // the adapters, so the hooks are in place and the control server is launched by the time
        // the adapter runs. The observer captures `this`, so this object has to stay where it was
        // built.
        running.emplace(
            Runtime::Options{.configuration = configuration,
                             .eventObserver = [this](const AgentEvent& event) { events.add(event); }},
            [&] {
                codex.installHooks(*codex::CodexAdapter::make(configuration, codex.environment));
                if (controlServerArguments) controlServer = codex.startControlServer(*controlServerArguments);
            });
        // Three outcomes: without arguments the owner starts an app server of its own; with
        // arguments and a running control server it joins that socket; with arguments but no
        // server it stays empty, and a test has to check `owner` before using it.
        if (!controlServerArguments) {
            owner.emplace(codex);
        } else if (controlServer) {
            owner.emplace(codex, codex.controlSocket());
        }
    }

    // The order of the members matters, as they are destroyed from the last to the first: the
    // owner goes, then the runtime, then the control server. `events` has to outlive `running`,
    // whose observer writes into it, and the home has to outlive the processes that work in it.
    glim::testing::CodexHome codex;
    glim::testing::ScopedEnvironment variables;
    testing::ObservedEvents events{codexPatience};
    std::optional<sys::PipedProcess> controlServer;
    std::optional<testing::RealRuntime> running;
    std::optional<glim::testing::CodexOwner> owner;
};

// Whether a call output of a rollout under `sessions` holds `text`, once one does within the
// patience; Codex writes the output as the turn goes on.
bool rolloutOutputWithin(const std::string& sessions, const std::string& text) {
    // Every look reads the rollouts from their beginning again, so a line that was only half
    // written at one look is matched at a later one.
    const glim::testing::GiveUp giveUp(codexPatience);
    while (!giveUp.fired()) {
        std::error_code error;
        // With the error code, a sessions folder that does not exist yet gives an empty walk
        // instead of an exception, and the loop tries again after its pause.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sessions, error)) {
            if (entry.path().extension() != ".jsonl") continue;
            std::ifstream rollout(entry.path());
            for (std::string line; std::getline(rollout, line);) {
                // Both texts must stand in the same line, since a rollout holds one JSON record
                // per line. The quoted type matters: the record of the call itself carries its
                // arguments, and a question's arguments already contain the option label that the
                // answer repeats.
                if (line.find("\"function_call_output\"") != std::string::npos &&
                    line.find(text) != std::string::npos)
                    return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The script shared by the approval tests. A denied call also returns an output to the model, so
// "Done." ends the turn whichever way the request was decided.
glim::testing::ResponsesReply escalatedTouch(const std::vector<std::string>& outputs) {
    if (!outputs.empty()) return {"Done."};
    return {"",
            {{"exec_command",
              {{"cmd", "touch " + marker},
               {"sandbox_permissions", "require_escalated"},
               {"justification", "Need the marker"}}}}};
}

// Each case gets a runtime and a home of its own, so the marker made in the approved case cannot
// be mistaken for one made in the denied case.
TEST(RealCodexRuntimeTests, TheQueueApprovesTheCommandOrDeniesItAndTellsTheModelWhy) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    struct Case {
        std::string name;
        std::function<ResolutionOutcome(ApprovalQueue&, const QueueItem&)> decide;
        // Whether the marker file must exist once the model has its output.
        bool runs;
    };
    const std::string reason = "Not in this repository";
    const std::vector<Case> cases = {
        {"approve",
         [](ApprovalQueue& queue, const QueueItem& item) {
             return queue.decide(item, ApprovalDecision{ApprovalDecision::Approve{}}, ResolutionRoute::owner);
         },
         true},
        {"deny",
         [&](ApprovalQueue& queue, const QueueItem& item) {
             return queue.denySelected(item.request, reason);
         },
         false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RealCodexRuntime codex(escalatedTouch);
        ASSERT_TRUE(codex.running->adapter<codex::CodexAdapter>());
        // Checked before the turn begins, so an adapter that cannot answer live fails here by name
        // and not later as an approval that did not come.
        ASSERT_TRUE(codex.running->adapter<codex::CodexAdapter>()->answersLive());
        codex.owner->startTurn("Make the marker file.", codex.codex.work());

        const std::optional<Snapshot> blocked = codex.running->snapshotWhere(
            [](const Snapshot& snapshot) { return !snapshot.approvals.empty(); }, codexPatience);
        ASSERT_TRUE(blocked) << "no approval reached the store";
        // An ASSERT inside the helper returns from the helper alone. The wrapper carries the
        // failure out to this test, which would otherwise go on to call front() on a list that may
        // be empty.
        ASSERT_NO_FATAL_FAILURE(testing::RealRuntime::expectOneShellApproval(*blocked, "touch " + marker));
        EXPECT_EQ(blocked->approvals.front().summary, "Need the marker")
            << "the call's justification heads it";

        // The queue decides on its own items, not on the store's requests, so it is refreshed
        // after the store is known to hold the approval.
        const std::vector<QueueItem> items = codex.running->queue->refresh();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items.front().harness.id, HarnessID{"codex"});
        const ResolutionOutcome outcome = test.decide(*codex.running->queue, items.front());
        EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value));
        // snapshotWhere takes snapshots off one stream and does not go back, so this wait sees
        // those that follow the blocked one. The empty list from before the request cannot satisfy
        // it.
        EXPECT_TRUE(codex.running->snapshotWhere(
            [](const Snapshot& snapshot) { return snapshot.approvals.empty(); }, codexPatience))
            << "the answered request still waits in the store";

        // The output reaches the model after the command has run or been refused. Looking for the
        // marker before that would race with `touch`, and in the denied case would prove nothing.
        const std::optional<std::string> output = codex.codex.model.firstOutputWithin(codexPatience);
        ASSERT_TRUE(output.has_value());
        EXPECT_EQ(std::filesystem::exists(codex.codex.work() + "/" + marker), test.runs);
        if (!test.runs) {
            // The literal stands for Rejected(\"Not in this repository\") with the backslashes
            // present, because the output is searched in its escaped form.
            EXPECT_NE(output->find("Rejected(\\\"" + reason + "\\\")"), std::string::npos) << *output;
        }
    }
}

// Passed through, the request goes to the owner's own prompt, and the relay spools its copy: the
// history holds one record of it, passed through, and no second row or record follows.
TEST(RealCodexRuntimeTests, ARequestPassedThroughToTheOwnerIsOneHistoryRecord) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    RealCodexRuntime codex(escalatedTouch);
    const auto adapter = codex.running->adapter<codex::CodexAdapter>();
    ASSERT_TRUE(adapter && adapter->answersLive());
    codex.owner->startTurn("Make the marker file.", codex.codex.work());
    ASSERT_TRUE(codex.running->snapshotWhere(
        [](const Snapshot& snapshot) { return !snapshot.approvals.empty(); }, codexPatience))
        << "no approval reached the store";
    const std::vector<QueueItem> items = codex.running->queue->refresh();
    ASSERT_EQ(items.size(), 1u);
    // Passing through is a resolution of its own kind, neither an approval nor a denial: the queue
    // lets go of the request and the owner has to decide it.
    const ResolutionOutcome outcome = codex.running->queue->passThrough(items.front());
    ASSERT_TRUE(std::holds_alternative<ResolutionOutcome::PassedThrough>(outcome.value))
        << "the queue did not pass it through: outcome " << outcome.value.index();
    ASSERT_TRUE(codex.owner->messageWithin("item/commandExecution/requestApproval", codexPatience))
        << "Codex did not ask its owner";

    // The spool is read in order: a session started after the copy is seen after it.
    const std::string sentinel = "0000sentinel-after-the-copy";
    // A made-up session with an id of its own. It adds a second agent to the store, which the wait
    // below uses as its sign that the spool has been read past the copy.
    const nlohmann::json started = {{"session_id", sentinel},
                                    {"cwd", codex.codex.work()},
                                    {"hook_event_name", "SessionStart"},
                                    {"source", "startup"}};
    // Sent with the adapter's own spool and socket paths, so it takes the same way in as the hooks
    // of the real session.
    glim::testing::relayHook(adapter->settings().spoolPath, adapter->settings().socketPath, started.dump(),
                             "codex");
    ASSERT_TRUE(codex.events.any([&](const AgentEvent& event) { return event.session.native == sentinel; }));
    const std::optional<Snapshot> settled = codex.running->snapshotWhere(
        [&](const Snapshot& snapshot) {
            // Both parts are needed: the second agent shows that the sentinel has been applied,
            // the record shows that the pass-through has. Checking for the absence of a second row
            // any earlier could succeed merely because the copy had not been read.
            return snapshot.agents.size() >= 2 && !snapshot.outcomeHistory->records.empty();
        },
        codexPatience);
    ASSERT_TRUE(settled);
    EXPECT_TRUE(settled->approvals.empty()) << "the copy came back as a row";
    ASSERT_EQ(settled->outcomeHistory->records.size(), 1u);
    EXPECT_EQ(settled->outcomeHistory->records.front().outcome, RequestOutcome::passedThrough);
    EXPECT_TRUE(settled->outcomeHistory->pending.empty());
}

// With no application listening the relay has no one to ask, so Codex asks its owner itself.
TEST(RealCodexRuntimeTests, WithNoApplicationTheOwnerIsAskedAsIfNoRelayWereThere) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    glim::testing::CodexHome codex(escalatedTouch);
    // The hooks are installed as usual, but no Runtime is built in this test, so the relay that
    // Codex starts finds nobody on its socket.
    codex.installHooks(*codex::CodexAdapter::make(codex.configuration(), codex.environment));
    glim::testing::CodexOwner owner(codex);
    owner.startTurn("Make the marker file.", codex.work());
    const std::optional<nlohmann::json> asked =
        owner.messageWithin("item/commandExecution/requestApproval", codexPatience);
    ASSERT_TRUE(asked.has_value()) << "the owner was never asked";
    // A message with an id is a request that expects a response, not a notification. The owner
    // gives none here, so the command stays blocked and the marker must not exist.
    EXPECT_TRUE(asked->contains("id")) << asked->dump();
    EXPECT_NE(asked->at("params").dump().find("touch " + marker), std::string::npos) << asked->dump();
    EXPECT_FALSE(std::filesystem::exists(codex.work() + "/" + marker));
}

// 0.169.0 asks a blocking question under this feature. The rollout shows it first, unanswerable;
// once the runtime has joined the thread on the control socket, its channel gets the question as
// well, and the queue's answer goes there.
TEST(RealCodexRuntimeTests, TheQueueAnswersABlockingQuestionOnTheControlSocket) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    const std::string question = R"q({"questions": [{"id": "colour", "header": "Colour",
        "question": "Which colour should the button be?", "options": [{"label": "Red (Recommended)",
        "description": "Warm and visible."}, {"label": "Blue", "description": "Calm."}]}]})q";
    // The script captures `question` by reference, which holds because the string is declared
    // before the runtime and so outlives it.
    RealCodexRuntime codex(
        [&](const std::vector<std::string>& outputs) {
            if (!outputs.empty()) return glim::testing::ResponsesReply{"Red it is."};
            return glim::testing::ResponsesReply{"",
                                                 {{"request_user_input", nlohmann::json::parse(question)}}};
        },
        std::vector<std::string>{"--enable", "default_mode_request_user_input"});
    // Fatal, because the owner is empty when the control server did not come up and the next line
    // dereferences it.
    ASSERT_TRUE(codex.owner) << "no control socket at " << codex.codex.controlSocket();
    codex.owner->startTurn("Ask me.", codex.codex.work());

    const std::optional<Snapshot> asked = codex.running->snapshotWhere(
        [](const Snapshot& snapshot) {
            // Waiting for a non-empty list alone could end on the rollout's unanswerable form of
            // the question, which the queue could not answer.
            return !snapshot.inputRequests.empty() && snapshot.inputRequests.front().answerable;
        },
        codexPatience);
    ASSERT_TRUE(asked) << "no answerable question reached the store";
    ASSERT_EQ(asked->inputRequests.size(), 1u);
    ASSERT_EQ(asked->inputRequests.front().questions.size(), 1u);
    EXPECT_EQ(asked->inputRequests.front().questions.front().prompt, "Which colour should the button be?");
    const std::vector<QueueItem> items = codex.running->queue->refresh();
    ASSERT_EQ(items.size(), 1u);
    // Options count from zero, so 0 picks "Red (Recommended)", the label then looked for in the
    // model's output and in the rollout.
    const ResolutionOutcome outcome = codex.running->queue->chooseOptionAndSubmit(items.front(), 0);
    ASSERT_TRUE(std::holds_alternative<ResolutionOutcome::Answered>(outcome.value)) << outcome.value.index();

    // The owner has joined the same thread and was asked too; this message tells it that the
    // question has been settled elsewhere.
    EXPECT_TRUE(codex.owner->messageWithin("serverRequest/resolved", codexPatience))
        << "the owner still waits";
    const std::optional<std::string> output = codex.codex.model.firstOutputWithin(codexPatience);
    ASSERT_TRUE(output.has_value());
    EXPECT_NE(output->find("Red (Recommended)"), std::string::npos) << *output;
    EXPECT_TRUE(rolloutOutputWithin(codex.codex.codexHome() + "/sessions", "Red (Recommended)"))
        << "the answer is not in the rollout";
}

TEST(RealCodexRuntimeTests, AwayTheStopHookAsksForTheHandoffAndItsReportEndsTheTurn) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    // The same text is expected unchanged in the handoff's summary and in the event's entry, line
    // breaks included.
    const std::string report =
        "Completed: the marker.\nChanged: nothing.\nChecks: none.\nUnresolved: nothing.";
    // The script gives the same reply to any request; the rule added below replaces it once a
    // request contains the opening of the hook prompt.
    RealCodexRuntime codex(
        [](const std::vector<std::string>&) { return glim::testing::ResponsesReply{"Work finished."}; });
    // Codex sends the prompt as a hook prompt of the stop; the reply to it is the report.
    codex.codex.model.replyWhenSeen("<hook_prompt hook_run_id=", report);
    // The owner is set away and the updates are subscribed to before the turn starts, so the stop
    // hook finds the status in place and no state of the record goes by unseen.
    codex.running->owner->setStatus(OwnerStatus::away);
    auto handoffs = codex.running->runtime.awayHandoffs()->updates();
    codex.owner->startTurn("Do the work.", codex.codex.work());

    std::optional<AwayHandoff> ready;
    // Updates without a record, or with one still being prepared, are passed over. Any other state
    // ends the loop, so the check of the state below can tell a ready handoff from one settled
    // differently. A wait that times out ends the loop with `ready` empty.
    while (auto snapshot = glim::testing::nextWithin(handoffs, codexPatience)) {
        if (!snapshot->records.empty() && snapshot->records.front().state != AwayHandoff::State::preparing) {
            ready = snapshot->records.front();
            break;
        }
    }
    ASSERT_TRUE(ready) << "no record was settled";
    EXPECT_EQ(ready->state, AwayHandoff::State::ready);
    EXPECT_EQ(ready->summary, report);
    EXPECT_EQ(ready->harness.id, HarnessID{"codex"});
    const auto handoff = codex.events.first<Kind::CompletionHandoff>();
    ASSERT_TRUE(handoff.has_value());
    EXPECT_EQ(handoff->entry.text, report);
    // The opening 40 characters are enough to recognise the handoff prompt among the requests the
    // model server received.
    EXPECT_TRUE(
        codex.codex.model.sawWithin(std::string(CompletionHandoff::prompt).substr(0, 40), codexPatience));
}

// Each half has a block of its own, so the first runtime, its Codex processes and its environment
// are gone before the second one is set up.
TEST(RealCodexRuntimeTests, AFailingCommandAndARefusedModelRequestShowAsFailures) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    {
        RealCodexRuntime codex([](const std::vector<std::string>& outputs) {
            if (!outputs.empty()) return glim::testing::ResponsesReply{"It failed."};
            return glim::testing::ResponsesReply{
                "", {{"exec_command", {{"cmd", "ls /nonexistent-glim-folder"}}}}};
        });
        codex.owner->startTurn("List the folder.", codex.codex.work());
        // Takes the finish recorded under this raw name and passes over finishes with another one,
        // so the outcome checked is the one read from the call's output record.
        const auto finished = codex.events.first<Kind::ToolCallFinished>(
            [](const Kind::ToolCallFinished& call) { return call.call.rawName == "function_call_output"; });
        ASSERT_TRUE(finished.has_value());
        const auto* failed = std::get_if<ToolOutcome::Failed>(&finished->outcome.value);
        ASSERT_NE(failed, nullptr);
        // The outcome carries this fixed wording, not what `ls` printed about the folder.
        EXPECT_EQ(failed->output, "non-zero exit");
    }
    {
        RealCodexRuntime codex([](const std::vector<std::string>&) {
            // Here the model server itself answers with an HTTP error, so the turn fails without
            // any tool call.
            return glim::testing::ResponsesReply{.text = "", .status = 400, .error = "the model rejected it"};
        });
        codex.owner->startTurn("Fail.", codex.codex.work());
        const auto ended = codex.events.first<Kind::TurnEnded>();
        ASSERT_TRUE(ended.has_value());
        const auto* failed = std::get_if<TurnOutcome::Failed>(&ended->outcome.value);
        ASSERT_NE(failed, nullptr);
        // A substring is compared because the reason may carry more than the server's own message.
        EXPECT_NE(failed->reason.find("the model rejected it"), std::string::npos);
    }
}

}  // namespace
}  // namespace glim::adapters
