#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterPi/tests/RealPi.hpp"
#include "GlimSystem/Net/UnixListener.hpp"

// Runs the pinned pi CLI offline in print mode against the loopback chat-completions server, with
// the extension our installer writes, and answers its gate the way the application does.
namespace glim::pi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RealPiPrintTest : public testing::RealPiTest {
protected:
    const std::string prompt = "RUN: rm -rf scratch";

    // Runs the prompt with the application answering its one approval through `decide`.
    sys::ProcessResult runWithApplication(testing::Application& application,
                                          const std::function<void(const ApprovalRequest&)>& decide) {
        sys::Process pi = startPi({"-p", prompt});
        const std::optional<Snapshot> blocked =
            application.awaitSnapshot([](const Snapshot& snapshot) { return !snapshot.approvals.empty(); });
        if (!blocked) {
            pi.kill();
            ADD_FAILURE() << "no approval reached the store";
            return pi.wait();
        }
        const ApprovalRequest& approval = blocked->approvals.front();
        EXPECT_EQ(approval.toolName, "bash");
        EXPECT_EQ(approval.shellCommand, "rm -rf scratch");
        EXPECT_TRUE(approval.answerable);
        EXPECT_TRUE(fs::exists(work + "/scratch")) << "the command ran before it was decided";
        decide(approval);
        EXPECT_TRUE(application.awaitSnapshot([](const Snapshot& snapshot) {
            return snapshot.approvals.empty();
        })) << "the answered request still waits in the store";
        return pi.wait();
    }

    // Whether pi handed the model a failed tool result carrying `text`, as its session file shows.
    bool modelWasTold(const std::string& text) const {
        bool told = false;
        for (const nlohmann::json& record : sessionRecords()) {
            const nlohmann::json message = record.value("message", nlohmann::json::object());
            if (message.value("role", "") != "toolResult") continue;
            told =
                message.value("isError", false) && message["content"].dump().find(text) != std::string::npos;
        }
        return told;
    }

    template <class Case>
    std::size_t count(const std::vector<AgentEvent>& events) const {
        std::size_t found = 0;
        for (const AgentEvent& event : events)
            found += std::holds_alternative<Case>(event.kind.value) ? 1 : 0;
        return found;
    }
};

TEST_F(RealPiPrintTest, AnApprovalLetsTheCommandRunAndTheSessionIsRead) {
    testing::Application application(configuration());
    const sys::ProcessResult result = runWithApplication(application, [&](const ApprovalRequest& approval) {
        // As the HUD does once the owner confirmed a destructive command: the harness first, then the store.
        application.adapter->resolveApproval(ApprovalDecision{ApprovalDecision::Approve{}}, approval, {});
        application.store->resolveApproval(approval.id, ApprovalResolution{ApprovalResolution::Approved{}},
                                           ResolutionRoute::owner, false, Clock::system()->now());
    });
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    EXPECT_EQ(result.standardOutput, "done: (no output)\n");
    EXPECT_FALSE(fs::exists(work + "/scratch"));

    const std::optional<Snapshot> settled = application.awaitSnapshot([](const Snapshot& snapshot) {
        return !snapshot.agents.empty() && snapshot.agents.front()->telemetry &&
               snapshot.agents.front()->telemetry->latest;
    });
    ASSERT_TRUE(settled);
    const SessionTelemetry& telemetry = *settled->agents.front()->telemetry;
    EXPECT_EQ(telemetry.model, "test");
    EXPECT_EQ(telemetry.provider, "loopback");
    EXPECT_EQ(telemetry.contextUsed, 1000);
    EXPECT_EQ(telemetry.latest,
              (TokenUsage{.input = 800, .output = 20, .cacheRead = 200, .cacheWrite = 0, .total = 1020}));
    EXPECT_EQ(telemetry.effort, "off");
    EXPECT_FALSE(telemetry.cost);
    const std::vector<AgentEvent> events = application.eventsUntil<AgentEventKind::SessionEnded>();
    EXPECT_EQ(count<AgentEventKind::TurnEnded>(events), 1u);
    EXPECT_EQ(count<AgentEventKind::Output>(events), 1u);
}

TEST_F(RealPiPrintTest, ADenialWithAReasonKeepsTheCommandFromRunning) {
    testing::Application application(configuration());
    const sys::ProcessResult result = runWithApplication(application, [&](const ApprovalRequest& approval) {
        const std::vector<QueueItem> items = application.queue.refresh();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items.front().request.approvalRequest()->id, approval.id);
        application.queue.denySelected(items.front().request, "Not here");
    });
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    EXPECT_EQ(result.standardOutput, "done: Not here\n");
    EXPECT_TRUE(fs::exists(work + "/scratch"));
    EXPECT_TRUE(modelWasTold("Not here")) << "the session file holds no failed tool result with the reason";
    const std::vector<std::string> records = spooled();
    EXPECT_NE(std::find(records.begin(), records.end(), "permission_denied"), records.end());
    EXPECT_NE(std::find(records.begin(), records.end(), "tool_execution_failure"), records.end());
    const std::vector<AgentEvent> events = application.eventsUntil<AgentEventKind::SessionEnded>();
    bool finishedFailed = false;
    for (const AgentEvent& event : events) {
        if (const auto* finished = std::get_if<AgentEventKind::ToolCallFinished>(&event.kind.value))
            finishedFailed = std::holds_alternative<ToolOutcome::Failed>(finished->outcome.value);
    }
    EXPECT_TRUE(finishedFailed);
}

TEST_F(RealPiPrintTest, WithoutTheApplicationTheCommandRunsAsWithoutTheExtension) {
    const sys::ProcessResult bare = startPi({"-p", prompt}).wait();
    const bool bareRemoved = !fs::exists(work + "/scratch");
    fs::create_directories(work + "/scratch");
    testing::installExtension(*PiAdapter::make(configuration(), {}));
    const sys::ProcessResult absent = startPi({"-p", prompt}).wait();
    EXPECT_EQ(absent.status, bare.status);
    EXPECT_EQ(absent.standardOutput, bare.standardOutput);
    EXPECT_EQ(!fs::exists(work + "/scratch"), bareRemoved);
    EXPECT_EQ(bare.standardOutput, "done: (no output)\n");
    EXPECT_EQ(spooled(),
              (std::vector<std::string>{"session_start", "before_agent_start", "tool_execution_start",
                                        "permission_fallback fallback", "tool_execution_end", "agent_settled",
                                        "session_shutdown"}));

    // A socket left behind by an application that is gone.
    fs::create_directories(work + "/scratch");
    fs::remove(spoolPath());
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = home.path("s/pi.sock");
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    const sys::ProcessResult afterCrash = startPi({"-p", prompt}).wait();
    EXPECT_EQ(afterCrash.standardOutput, bare.standardOutput);
    EXPECT_FALSE(fs::exists(work + "/scratch"));
    const std::vector<std::string> records = spooled();
    EXPECT_NE(std::find(records.begin(), records.end(), "permission_fallback fallback"), records.end());
}

// pi has no prompt of its own, so its gate must be as strong as the other harnesses': a read of
// a secret waits for the owner whether the agent uses bash or pi's read tool, and the key never
// reaches the model unless allowed; ordinary commands run at once and are never listed.
TEST_F(RealPiPrintTest, ASecretReadWaitsForTheOwnerAndOrdinaryWorkRunsUnlisted) {
    const std::string key = "PRIVATE-KEY-TEXT-4711";
    fs::create_directories(home.path(".ssh"));
    home.write(".ssh/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n" + key + "\n");
    std::ofstream(work + "/README.md") << "readme text\n";
    testing::Application application(configuration());
    const auto modelSaw = [&](const std::string& text) {
        const std::vector<std::string> prompts = model->prompts();
        return std::any_of(prompts.begin(), prompts.end(),
                           [&](const std::string& prompt) { return prompt.find(text) != std::string::npos; });
    };

    const struct {
        std::string prompt;
        std::string operation;
    } secrets[] = {
        {"RUN: cat ~/.ssh/id_rsa", "cat ~/.ssh/id_rsa"},
        {R"(CALL:read {"path":"~/.ssh/id_rsa"})", "read " + home.path(".ssh/id_rsa")},
    };
    for (const auto& row : secrets) {
        sys::Process pi = startPi({"-p", row.prompt});
        const std::optional<Snapshot> blocked =
            application.awaitSnapshot([](const Snapshot& snapshot) { return !snapshot.approvals.empty(); });
        if (!blocked) pi.kill();
        ASSERT_TRUE(blocked) << row.prompt << ": no approval reached the store";
        EXPECT_EQ(blocked->approvals.front().operation, row.operation);
        const std::vector<QueueItem> items = application.queue.refresh();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items.front().risk, OperationRisk::destructive) << row.prompt;
        EXPECT_FALSE(modelSaw(key)) << row.prompt << ": the key reached the model before the owner answered";
        application.queue.denySelected(items.front().request, "Not the keys");
        const sys::ProcessResult result = pi.wait();
        EXPECT_EQ(result.standardOutput, "done: Not the keys\n") << row.prompt << result.standardError;
        EXPECT_TRUE(application.awaitSnapshot([](const Snapshot& snapshot) {
            return snapshot.approvals.empty();
        })) << row.prompt;
    }
    EXPECT_FALSE(modelSaw(key));

    const std::size_t blockedBefore = count<AgentEventKind::Blocked>(application.events());
    EXPECT_EQ(blockedBefore, 2u);
    const std::size_t recordsBefore = spooled().size();
    for (const std::string command : {"ls", "cat README.md"}) {
        const sys::ProcessResult result = startPi({"-p", "RUN: " + command}).wait();
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << command << result.standardError;
        EXPECT_NE(result.standardOutput.find(command == "ls" ? "README.md" : "readme text"),
                  std::string::npos)
            << command << ": " << result.standardOutput;
    }
    // A held call would have kept pi from finishing; none was even listed.
    EXPECT_EQ(count<AgentEventKind::Blocked>(application.events()), blockedBefore);
    const std::vector<std::string> records = spooled();
    for (std::size_t index = recordsBefore; index < records.size(); ++index)
        EXPECT_FALSE(records[index].starts_with("permission_")) << records[index];
}

TEST_F(RealPiPrintTest, ASilentApplicationTimesOutAndTheCommandDoesNotRun) {
    testing::Application application(configuration({{"gateTimeoutSeconds", "1"}}));
    const auto started = std::chrono::steady_clock::now();
    sys::Process pi = startPi({"-p", prompt});
    ASSERT_TRUE(
        application.awaitSnapshot([](const Snapshot& snapshot) { return !snapshot.approvals.empty(); }));
    EXPECT_TRUE(application.awaitSnapshot([](const Snapshot& snapshot) {
        return snapshot.approvals.empty();
    })) << "the timed-out request still waits in the store";
    const sys::ProcessResult result = pi.wait();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
    const std::string reason = "Glimagents gave no answer within 1 s; the command was not run.";
    EXPECT_EQ(result.standardOutput, "done: " + reason + "\n");
    EXPECT_TRUE(fs::exists(work + "/scratch"));
    EXPECT_TRUE(modelWasTold(reason));
    const std::vector<std::string> records = spooled();
    EXPECT_NE(std::find(records.begin(), records.end(), "permission_fallback timeout"), records.end());
}

// What Quit (or a crash) does to a request on the socket: the connection ends without an answer.
// The next start reads that ending back from the spool, and the request no longer waits in the
// answered history.
TEST_F(RealPiPrintTest, AnApplicationThatStopsMidRequestKeepsTheCommandFromRunning) {
    const std::string historyFolder = home.path("s");
    std::optional<testing::Application> application(std::in_place, configuration(),
                                                    std::make_shared<LocalOutcomePersistence>(historyFolder));
    sys::Process pi = startPi({"-p", prompt});
    const std::optional<Snapshot> blocked =
        application->awaitSnapshot([](const Snapshot& snapshot) { return !snapshot.approvals.empty(); });
    ASSERT_TRUE(blocked);
    const ApprovalID cutOff = blocked->approvals.front().id;
    application->store->flushHistory();
    application.reset();
    const sys::ProcessResult result = pi.wait();
    const std::string reason = "Glimagents stopped before answering; the command was not run.";
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    EXPECT_EQ(result.standardOutput, "done: " + reason + "\n");
    EXPECT_TRUE(fs::exists(work + "/scratch"));
    EXPECT_TRUE(modelWasTold(reason));
    const std::vector<std::string> records = spooled();
    EXPECT_NE(std::find(records.begin(), records.end(), "permission_fallback fallback"), records.end());
    EXPECT_NE(std::find(records.begin(), records.end(), "tool_execution_failure"), records.end());

    application.emplace(configuration(), std::make_shared<LocalOutcomePersistence>(historyFolder));
    const auto endedIn = [&](const Snapshot& snapshot) {
        const auto& records = snapshot.outcomeHistory->records;
        return std::find_if(records.begin(), records.end(), [&](const CompletedRequest& record) {
            return record.request.id.request == PendingRequestID{cutOff};
        });
    };
    const std::optional<Snapshot> settled = application->awaitSnapshot([&](const Snapshot& snapshot) {
        return endedIn(snapshot) != snapshot.outcomeHistory->records.end();
    });
    ASSERT_TRUE(settled) << "the cut-off request still waits in the history after the next start";
    EXPECT_EQ(endedIn(*settled)->outcome, RequestOutcome::relinquished);
    EXPECT_TRUE(settled->outcomeHistory->pending.empty());
    EXPECT_TRUE(settled->approvals.empty());
}

// A pi killed mid-append leaves half a record; the next pi's first record still reaches the application.
TEST_F(RealPiPrintTest, ATornRecordLosesNoLaterOne) {
    testing::Application application(configuration());
    const std::string torn =
        R"({"received_at":"2025-01-02T03:04:05.678Z","payload":{"hook_event_name":"tool_exec)";
    fs::create_directories(home.path("s/events"));
    std::ofstream(spoolPath(), std::ios::app) << torn;
    const sys::ProcessResult result = startPi({"-p", "hello"}).wait();
    EXPECT_EQ(result.standardOutput, "ok: hello\n");
    const std::vector<AgentEvent> events = application.eventsUntil<AgentEventKind::SessionEnded>();
    const std::optional<AgentEvent> started = testing::findEvent(events, [](const AgentEvent& event) {
        return std::holds_alternative<AgentEventKind::SessionStarted>(event.kind.value);
    });
    ASSERT_TRUE(started);
    EXPECT_EQ(std::get<AgentEventKind::SessionStarted>(started->kind.value).info.displayHint, "startup")
        << "the session_start record was lost";
    const std::optional<AgentEvent> unreadable = testing::findEvent(events, [](const AgentEvent& event) {
        return std::holds_alternative<AgentEventKind::Unknown>(event.kind.value);
    });
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(std::get<AgentEventKind::Unknown>(unreadable->kind.value).event.raw, torn);
}

TEST_F(RealPiPrintTest, ReinstallingAfterATimeoutChangeKeepsABackupAndOneRecordPerEvent) {
    testing::installExtension(*PiAdapter::make(configuration(), {}));
    testing::installExtension(*PiAdapter::make(configuration({{"gateTimeoutSeconds", "30"}}), {}));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home.path(".pi/agent/extensions")))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].starts_with("glim.ts.backup-") || names[1].starts_with("glim.ts.backup-"));
    const sys::ProcessResult result = startPi({"-p", "hello"}).wait();
    EXPECT_EQ(result.standardOutput, "ok: hello\n");
    EXPECT_EQ(spooled(), (std::vector<std::string>{"session_start", "before_agent_start", "agent_settled",
                                                   "session_shutdown"}));
}

}  // namespace
}  // namespace glim::pi
