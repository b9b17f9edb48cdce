/*
 * Runs the installed Codex CLI against a scripted local model and checks that CodexAdapter turns
 * real hooks and rollouts into events and that its decisions reach Codex. RealCodex builds the
 * whole setup; a test then starts a turn as the thread's owner, reads the adapter's event stream
 * and, where needed, looks at what the model server was sent. Reading the stream consumes it, so
 * waiting for one kind of event discards those before it. The tests are skipped when the CLI is
 * not there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimAdapterCodex/Channel/AppServerChannel.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Process/PipedProcess.hpp"
#include "GlimTesting/ResponsesServer.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

using Kind = AgentEventKind;
// The limit for a single wait, not for a test: a loop that reads several events starts a new 90
// seconds for each.
constexpr std::chrono::seconds patience{90};
const std::string marker = "glim-marker-file";

bool haveCodex() {
    // With an error code the check gives false for a path that cannot be examined, so the test is
    // skipped instead of failing on an exception.
    std::error_code error;
    return std::filesystem::exists(GLIM_CODEX_CLI_PATH, error);
}

// The pinned Codex CLI in a private home, offline against the local Responses server, with the
// hooks our installer writes and trusted as Codex trusts them; the test is the owner of the
// thread, talking to `codex app-server` over its stdio.
class RealCodex {
public:
    // The order of steps matters. The provider configuration must exist before any Codex process
    // starts, the hooks must be installed before they can be listed and trusted, and the adapter
    // must be listening before the owner can start a turn. The owner's app server comes last, so
    // its configuration already holds the trusted hashes.
    explicit RealCodex(glim::testing::ResponsesServer::Script script) : model(std::move(script)) {
        std::filesystem::create_directories(codexHome());
        std::filesystem::create_directories(work());
        std::ofstream(codexHome() + "/config.toml") << model.providerConfiguration();
        // HOME and CODEX_HOME point into the temporary directory, which keeps the developer's own
        // Codex settings and sessions out of the run. The CLI's folder comes first in PATH, ahead
        // of the system ones.
        environment = {{"HOME", home.path()},
                       {"CODEX_HOME", codexHome()},
                       {"PATH", std::filesystem::path(GLIM_CODEX_CLI_PATH).parent_path().string() + ":/usr/bin:/bin"}};
        Configuration configuration;
        configuration.stateDirectoryPath = home.path("state");
        configuration.adapterSettings["codex"] = {{"pollSeconds", "1"}};
        adapter = CodexAdapter::make(configuration, environment);
        hooks::HookInstaller::install(adapter->hookSettings(fileLocation(GLIM_HELPER_PATH)), adapter->hookSettingsURL(),
                                      adapter->hookConfigLayout(), Clock::system()->now());
        trustHooks();
        events.emplace(adapter->start({}));
        owner = startOwner();
    }
    // The owner goes first so that no turn is still being driven when the adapter stops.
    ~RealCodex() {
        if (owner) owner->close();
        adapter->stop({});
    }

    std::string codexHome() const { return home.path(".codex"); }
    std::string work() const { return home.path("work"); }

    // Starts a turn of a new thread that may ask for approval on the read-only sandbox.
    void startTurn(const std::string& prompt) {
        const nlohmann::json started = owner->request(
            "thread/start", {{"approvalPolicy", "on-request"}, {"sandbox", "read-only"}, {"cwd", work()}}, patience);
        // The thread id exists only in the reply to thread/start, so the first request has to
        // finish before this one is built.
        owner->request("turn/start",
                       {{"threadId", started.at("thread").at("id")},
                        {"input", {{{"type", "text"}, {"text", prompt}}}}},
                       patience);
    }

    // The first event of the kind the rollouts or hooks produce, skipping the others.
    template <class Wanted>
    std::optional<Wanted> next(const std::function<bool(const Wanted&)>& accepts = [](const Wanted&) { return true; }) {
        // The loop ends with nullopt once no event arrives within one wait. Skipped events are
        // gone, so a test must ask for kinds in the order they occur.
        while (std::optional<AgentEvent> event = glim::testing::nextWithin(*events, patience)) {
            // The match is returned as a copy, because the event it points into ends with this
            // pass of the loop.
            if (const auto* wanted = std::get_if<Wanted>(&event->kind.value); wanted && accepts(*wanted)) return *wanted;
        }
        return std::nullopt;
    }

    std::optional<ApprovalRequest> nextApproval() {
        while (std::optional<AgentEvent> event = glim::testing::nextWithin(*events, patience)) {
            if (const auto* blocked = std::get_if<Kind::Blocked>(&event->kind.value)) return blocked->request;
        }
        return std::nullopt;
    }

    // Members are destroyed in reverse order: the owner's channel, the event stream and the
    // adapter go before the model server, and the directory they all use is removed last.
    glim::testing::TemporaryDirectory home{"glim-codex-e2e"};
    glim::testing::ResponsesServer model;
    std::map<std::string, std::string> environment;
    std::shared_ptr<CodexAdapter> adapter;
    // Optional because the stream exists only once the adapter has been started in the constructor
    // body.
    std::optional<AsyncStream<AgentEvent>::Stream> events;
    std::unique_ptr<AppServerChannel> owner;

private:
    std::unique_ptr<AppServerChannel> startOwner() {
        sys::ProcessOptions options;
        options.arguments = {"codex", "app-server"};
        options.environment = sys::environmentFrom(environment);
        options.lookup = sys::ExecutableLookup::searchPath;
        options.workingDirectory = work();
        // Both callbacks of the peer share ownership of the child, so the process object lives as
        // long as the channel can still write to it or end it, and its output descriptor stays
        // valid for reading.
        auto child = std::make_shared<sys::PipedProcess>(sys::PipedProcess::start(options));
        AppServerChannel::Peer peer{.readFd = child->outputFd(),
                                    .write = [child](std::string_view bytes) { child->write(bytes); },
                                    .end = [child] { child->end(); }};
        auto channel = std::make_unique<AppServerChannel>(std::move(peer), AppServerChannel::Framing::lines, "glimtest");
        // The handshake is done here, so callers can send requests on the returned channel at
        // once.
        channel->initialize(patience);
        return channel;
    }

    // What the owner does with /hooks: trusts each handler under the hash Codex lists for it.
    void trustHooks() {
        // A separate, short-lived app server only for the listing; the real owner is started after
        // the trust has been written.
        auto channel = startOwner();
        const nlohmann::json listed = channel->request("hooks/list", nlohmann::json::object(), patience);
        // Append mode keeps the provider configuration written earlier; truncating would cut Codex
        // off from the local model.
        std::ofstream configuration(codexHome() + "/config.toml", std::ios::app);
        for (const nlohmann::json& scope : listed.at("data")) {
            for (const nlohmann::json& hook : scope.at("hooks")) {
                // The key is quoted in the table header, so dots or slashes in it do not split it
                // into nested TOML tables.
                configuration << "\n[hooks.state.\"" << hook.at("key").get<std::string>() << "\"]\ntrusted_hash = \""
                              << hook.at("currentHash").get<std::string>() << "\"\nenabled = true\n";
            }
        }
        channel->close();
    }
};

glim::testing::ResponsesReply escalatedTouch(const std::vector<std::string>& outputs) {
    // The script is asked again on each model request with the tool outputs so far. The first time
    // there are none and it calls the command; once an output is present it finishes. Without this
    // branch the model would repeat the call for ever.
    if (!outputs.empty()) return {"Done."};
    return {"",
            {{"exec_command",
              {{"cmd", "touch " + marker}, {"sandbox_permissions", "require_escalated"}, {"justification", "Need the marker"}}}}};
}

TEST(RealCodexApprovalTests, AnApprovedCommandRunsAndADeniedOneTellsTheModelWhy) {
    if (!haveCodex()) GTEST_SKIP() << "the Codex CLI is not installed";
    struct Case {
        ApprovalDecision decision;
        bool runs;
    };
    // A new RealCodex per row gives each decision its own work folder, so a marker made by the
    // approved run cannot be mistaken for one from the denied run.
    const std::vector<Case> cases = {{ApprovalDecision{ApprovalDecision::Approve{}}, true},
                                     {ApprovalDecision{ApprovalDecision::Deny{"Not in this repository"}}, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.runs ? "approve" : "deny");
        RealCodex codex(escalatedTouch);
        codex.startTurn("Make the marker file.");
        const std::optional<ApprovalRequest> request = codex.nextApproval();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->toolName, "Bash");
        EXPECT_EQ(request->shellCommand, "touch " + marker);
        EXPECT_TRUE(request->answerable);
        codex.adapter->resolveApproval(test.decision, *request, {});
        // The command's output reaches the model only after the decision has taken effect, so
        // waiting for it makes the file check below free of a race.
        const std::optional<std::string> output = codex.model.firstOutputWithin(patience);
        ASSERT_TRUE(output.has_value());
        EXPECT_EQ(std::filesystem::exists(codex.work() + "/" + marker), test.runs);
        if (!test.runs) {
            // The quotes are looked for with backslashes before them because the output is
            // searched in its escaped form.
            EXPECT_NE(output->find("Rejected(\\\"Not in this repository\\\")"), std::string::npos) << *output;
        }
    }
}

TEST(RealCodexApprovalTests, TheStopHookAsksForTheHandoffAndItsReportEndsTheTurn) {
    if (!haveCodex()) GTEST_SKIP() << "the Codex CLI is not installed";
    const std::string report = "Completed: the marker.\nChanged: nothing.\nChecks: none.\nUnresolved: nothing.";
    // The script itself says only "Work finished."; the report can come solely from the rule
    // registered below, so seeing it proves that the stop hook's prompt reached the model.
    RealCodex codex([&](const std::vector<std::string>&) { return glim::testing::ResponsesReply{"Work finished."}; });
    // The policy has to be in place before the turn starts, or the stop would be let through
    // without a prompt.
    codex.adapter->setCompletionHandoffPolicy(
        CompletionHandoffPolicy{[](const SessionID&) { return std::optional<std::string>(CompletionHandoff::prompt); }});
    // The reply to the prompt is the report; Codex sends the prompt as a hook prompt of the stop.
    codex.model.replyWhenSeen("<hook_prompt hook_run_id=", report);
    codex.startTurn("Do the work.");
    const auto handoff = codex.next<Kind::CompletionHandoff>();
    ASSERT_TRUE(handoff.has_value());
    EXPECT_EQ(handoff->entry.text, report);
    EXPECT_TRUE(codex.model.sawWithin(std::string(CompletionHandoff::prompt).substr(0, 40), patience));
}

TEST(RealCodexApprovalTests, AFailingCommandAndARefusedModelRequestShowAsFailures) {
    if (!haveCodex()) GTEST_SKIP() << "the Codex CLI is not installed";
    {
        // Each half has its own scope, so the first Codex and its model server are gone before the
        // second pair starts.
        RealCodex codex([](const std::vector<std::string>& outputs) {
            if (!outputs.empty()) return glim::testing::ResponsesReply{"It failed."};
            return glim::testing::ResponsesReply{"", {{"exec_command", {{"cmd", "ls /nonexistent-glim-folder"}}}}};
        });
        codex.startTurn("List the folder.");
        // The filter keeps the finish that was read from the call's output record and passes over
        // finishes with another raw name.
        const auto finished = codex.next<Kind::ToolCallFinished>(
            [](const Kind::ToolCallFinished& call) { return call.call.rawName == "function_call_output"; });
        ASSERT_TRUE(finished.has_value());
        const auto* failed = std::get_if<ToolOutcome::Failed>(&finished->outcome.value);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->output, "non-zero exit");
    }
    {
        RealCodex codex([](const std::vector<std::string>&) {
            // The model refuses the request itself, so no tool runs and the failure has to show in
            // the outcome of the turn, with the server's message inside the reason.
            return glim::testing::ResponsesReply{.text = "", .status = 400, .error = "the model rejected it"};
        });
        codex.startTurn("Fail.");
        const auto ended = codex.next<Kind::TurnEnded>();
        ASSERT_TRUE(ended.has_value());
        const auto* failed = std::get_if<TurnOutcome::Failed>(&ended->outcome.value);
        ASSERT_NE(failed, nullptr);
        EXPECT_NE(failed->reason.find("the model rejected it"), std::string::npos);
    }
}

}  // namespace
}  // namespace glim::codex

namespace glim::codex {
namespace {

// A session the pinned CLI ran, read back as Watch evidence from the rollout the adapter follows.
TEST(RealCodexApprovalTests, ARealSessionGivesWatchItsPromptCommandAndResult) {
    if (!haveCodex()) GTEST_SKIP() << "the Codex CLI is not installed";
    RealCodex codex([](const std::vector<std::string>& outputs) {
        if (!outputs.empty()) return glim::testing::ResponsesReply{"It failed."};
        return glim::testing::ResponsesReply{"", {{"exec_command", {{"cmd", "ls /nonexistent-glim-folder"}}}}};
    });
    codex.startTurn("List the folder.");
    // The call's output is read from the rollout, so the adapter follows that file by then.
    std::optional<SessionID> session;
    // The loop is written out because next() returns only the payload, while this test needs the
    // session the event belongs to.
    while (std::optional<AgentEvent> event = glim::testing::nextWithin(*codex.events, patience)) {
        const auto* finished = std::get_if<Kind::ToolCallFinished>(&event->kind.value);
        if (finished && finished->call.rawName == "function_call_output") {
            session = event->session;
            break;
        }
    }
    ASSERT_TRUE(session.has_value());
    // The given time lies a minute ahead, so nothing the run has just recorded is later than it.
    const std::optional<WatchLetterRequest> request =
        codex.adapter->watchLetterRequest(*session, Clock::system()->now().advanced(60), {});
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->ownerPrompt, "List the folder.");
    ASSERT_EQ(request->observations.size(), 2u);
    EXPECT_EQ(request->observations[0].kind, WatchLetterRequest::Observation::Kind::command);
    EXPECT_EQ(request->observations[0].text, "ls /nonexistent-glim-folder");
    EXPECT_EQ(request->observations[1].kind, WatchLetterRequest::Observation::Kind::commandResult);
    // GNU ls exits with 2 when a path named on its command line cannot be accessed, hence the
    // number in the text.
    EXPECT_TRUE(request->observations[1].text.starts_with("The harness reported exit code 2.")) << request->observations[1].text;
    // The shared call id is what ties a result to its command.
    EXPECT_EQ(request->observations[0].callID, request->observations[1].callID);
    // The native id is right but the harness is another one, so there must be no evidence: a
    // session is matched on both parts.
    EXPECT_FALSE(codex.adapter->watchLetterRequest(SessionID{"claude-code", session->native}, Clock::system()->now(), {}));
}

}  // namespace
}  // namespace glim::codex
