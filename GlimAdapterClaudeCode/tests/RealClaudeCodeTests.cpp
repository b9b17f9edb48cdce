#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/StreamWait.hpp"

// Runs the pinned Claude Code CLI that setup installs into the build tree against a local model
// server, with the hooks our installer writes, and follows it through the adapter's own events.
// The runs answered through the queue are the runtime's tests.
namespace glim::claude {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto patience = glim::testing::realPatience;

// The next element, or nothing when the stream ends or nothing comes within the patience.
template <typename T>
std::optional<T> nextWithin(typename AsyncStream<T>::Stream& stream) {
    return glim::testing::nextWithin(stream, patience);
}

class RealClaudeCodePrintTest : public glim::testing::RealClaudeCodeTest {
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

    // A run of Claude Code on its own: its marker state and exit status.
    std::pair<bool, sys::ExitStatus> runAlone() {
        fs::remove(marker);
        const sys::ProcessResult result = startClaude().wait();
        EXPECT_FALSE(result.timedOut);
        return {fs::exists(marker), result.status};
    }
};

TEST_F(RealClaudeCodePrintTest, WithNoApplicationListeningTheRelayFallsBackToClaudeCodesOwnAnswer) {
    const auto bare = runAlone();
    const auto adapter = ClaudeCodeAdapter::make(configuration(), {});
    glim::testing::installHooks(*adapter);
    const auto hooked = runAlone();
    EXPECT_EQ(hooked, bare);
    // In print mode Claude Code's own answer to an unlisted command is a refusal.
    EXPECT_FALSE(hooked.first);
    EXPECT_GT(fs::file_size(adapter->settings().spoolPath), 0u) << "the hooks did not run";
    EXPECT_EQ(model->toolResults().size(), 2u);
}

// Runs of Claude Code whose model follows a script, watched through the adapter's own events.
class RealClaudeCodeRunTest : public glim::testing::RealClaudeCodeTest {
protected:
    sys::Process startClaude(const std::string& prompt) const {
        sys::ProcessOptions options;
        options.arguments = {GLIM_CLAUDE_CLI_PATH, "-p", prompt};
        options.environment = claudeEnvironment();
        options.workingDirectory = work;
        options.timeLimit = 120s;
        return sys::Process::start(options);
    }

    // The adapter, its hooks installed and its stream started.
    static std::pair<std::shared_ptr<ClaudeCodeAdapter>, AsyncStream<AgentEvent>::Stream> started(
        const Configuration& configuration) {
        auto adapter = ClaudeCodeAdapter::make(configuration, {});
        glim::testing::installHooks(*adapter);
        fs::create_directories(fs::path(adapter->settings().spoolPath).parent_path());
        std::ofstream(adapter->settings().spoolPath).flush();
        auto events = adapter->start({});
        return {adapter, std::move(events)};
    }

    // The events up to the first for which `done` holds; all of them when the stream ends or
    // falls silent first.
    static std::vector<AgentEvent> eventsUntil(AsyncStream<AgentEvent>::Stream& events,
                                               const std::function<bool(const AgentEvent&)>& done) {
        std::vector<AgentEvent> seen;
        while (std::optional<AgentEvent> event = nextWithin<AgentEvent>(events)) {
            seen.push_back(std::move(*event));
            if (done(seen.back())) break;
        }
        return seen;
    }

    // The owner's own permission hook, beside ours, which allows every request.
    void addOwnApprovalHook() const {
        const fs::path settings = fs::path(home.path()) / ".claude" / "settings.json";
        nlohmann::json document = nlohmann::json::parse(std::ifstream(settings));
        const std::string allow =
            R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})";
        document["hooks"]["PermissionRequest"].push_back(
            {{"hooks", {{{"type", "command"}, {"command", "printf '%s' '" + allow + "'"}}}}});
        std::ofstream(settings) << document.dump(2);
    }
};

bool endsTurn(const AgentEvent& event) {
    return std::holds_alternative<AgentEventKind::TurnEnded>(event.kind.value);
}

// With the decision channel off the requests only reach the spool, each under its own record; each
// ends when its own tool call ran, before the turn is over.
TEST_F(RealClaudeCodeRunTest, WithTheDecisionChannelOffEachRequestEndsAtItsOwnToolCall) {
    prepare([](const glim::testing::Conversation& conversation) {
        if (conversation.hasToolResult()) return glim::testing::Reply{"Done."};
        return glim::testing::Reply{"",
                                    {{"Bash", {{"command", "touch one"}, {"description", "Create one"}}},
                                     {"Bash", {{"command", "touch two"}, {"description", "Create two"}}}}};
    });
    if (unprepared()) return;
    Configuration observedOnly = configuration();
    observedOnly.decisionChannelEnabled = false;
    auto [adapter, events] = started(observedOnly);
    addOwnApprovalHook();

    sys::Process claude = startClaude("Create both files.");
    const std::vector<AgentEvent> seen = eventsUntil(events, endsTurn);
    const sys::ProcessResult result = claude.wait();
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    ASSERT_FALSE(seen.empty());
    ASSERT_TRUE(endsTurn(seen.back())) << "the turn did not end";

    std::vector<ApprovalRequest> requests;
    std::set<ApprovalID> approved;
    for (const AgentEvent& event : seen) {
        if (const auto* blocked = std::get_if<AgentEventKind::Blocked>(&event.kind.value))
            requests.push_back(blocked->request);
        const auto* unblocked = std::get_if<AgentEventKind::Unblocked>(&event.kind.value);
        if (unblocked && std::holds_alternative<ApprovalResolution::Approved>(unblocked->resolution.value))
            approved.insert(unblocked->id);
    }
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].id, requests[1].id);
    std::set<std::string> commands;
    for (const ApprovalRequest& request : requests) {
        EXPECT_FALSE(request.answerable);
        EXPECT_TRUE(approved.contains(request.id)) << request.id.rawValue << " did not end at its tool call";
        commands.insert(request.shellCommand.value_or(""));
    }
    EXPECT_EQ(commands, (std::set<std::string>{"touch one", "touch two"}));
    EXPECT_TRUE(fs::exists(work + "/one"));
    EXPECT_TRUE(fs::exists(work + "/two"));
}

// Claude Code refuses a request nobody answers in print mode, as its own prompt does when the owner
// says no, and sends no hook of the call's end: the turn's end reports it denied.
TEST_F(RealClaudeCodeRunTest, ACallItRefusesItselfEndsDeniedBeforeItsTurnEnds) {
    prepare([](const glim::testing::Conversation& conversation) {
        if (conversation.hasToolResult()) return glim::testing::Reply{"Done."};
        return glim::testing::Reply{"",
                                    {{"Bash", {{"command", "touch refused"}, {"description", "Create it"}}}}};
    });
    if (unprepared()) return;
    Configuration observedOnly = configuration();
    observedOnly.decisionChannelEnabled = false;
    auto [adapter, events] = started(observedOnly);

    sys::Process claude = startClaude("Create the file.");
    const std::vector<AgentEvent> seen = eventsUntil(events, endsTurn);
    const sys::ProcessResult result = claude.wait();
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    ASSERT_FALSE(seen.empty());
    ASSERT_TRUE(endsTurn(seen.back())) << "the turn did not end";
    EXPECT_FALSE(fs::exists(work + "/refused"));
    const auto finished = std::find_if(seen.begin(), seen.end(), [](const AgentEvent& event) {
        return std::holds_alternative<AgentEventKind::ToolCallFinished>(event.kind.value);
    });
    ASSERT_NE(finished, seen.end()) << "the refused call never ended";
    const auto& end = std::get<AgentEventKind::ToolCallFinished>(finished->kind.value);
    EXPECT_EQ(end.call.shellCommand, "touch refused");
    EXPECT_EQ(end.outcome, (ToolOutcome{ToolOutcome::Failed{"denied"}}));
}

// Only the subagent's stop names its transcript; its other hooks carry the root's, and the words
// reported on the subagent's session are its own. Claude Code writes the subagent's transcript a
// moment after its request, and 2.1.358 later still, so which of its texts a read finds (the words
// before its tool call or its last answer) depends on when the tool wrote them.
TEST_F(RealClaudeCodeRunTest, ASubagentsWordsAreReadFromItsOwnTranscript) {
    const std::string task = "Check the sub marker.";
    const std::string words = "Touching the sub marker first.";
    const std::string answer = "The sub marker is there.";
    prepare([task, words, answer](const glim::testing::Conversation& conversation) {
        if (conversation.beginsWith(task)) {
            if (conversation.hasToolResult()) return glim::testing::Reply{answer};
            return glim::testing::Reply{
                words,
                {{"Bash", {{"command", "touch sub-marker"}, {"description", "Touch the sub marker"}}}}};
        }
        if (conversation.hasToolResult()) return glim::testing::Reply{"Done."};
        return glim::testing::Reply{"Delegating the check.",
                                    {{"Agent",
                                      {{"description", "Check the marker"},
                                       {"prompt", task},
                                       {"subagent_type", "general-purpose"}}}}};
    });
    if (unprepared()) return;
    auto [adapter, events] = started(configuration());

    sys::Process claude = startClaude("Delegate the check.");
    std::optional<ApprovalRequest> request;
    std::vector<AgentEvent> seen = eventsUntil(events, [&](const AgentEvent& event) {
        const auto* blocked = std::get_if<AgentEventKind::Blocked>(&event.kind.value);
        if (blocked) request = blocked->request;
        return blocked != nullptr;
    });
    if (!request) claude.kill();
    ASSERT_TRUE(request) << "no request of the subagent arrived";
    EXPECT_EQ(request->shellCommand, "touch sub-marker");
    adapter->resolveApproval(ApprovalDecision{ApprovalDecision::Approve{}}, *request, {});
    const std::vector<AgentEvent> after = eventsUntil(events, [&](const AgentEvent& event) {
        return event.session == request->session &&
               std::holds_alternative<AgentEventKind::SessionEnded>(event.kind.value);
    });
    seen.insert(seen.end(), after.begin(), after.end());
    const sys::ProcessResult result = claude.wait();
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    EXPECT_TRUE(fs::exists(work + "/sub-marker"));

    bool child = false;
    std::vector<std::string> spoken;
    for (const AgentEvent& event : seen) {
        const auto* started = std::get_if<AgentEventKind::SessionStarted>(&event.kind.value);
        child = child || (started && started->info.id == request->session && started->info.parentSessionID);
        const auto* output = std::get_if<AgentEventKind::Output>(&event.kind.value);
        if (output && event.session == request->session) spoken.push_back(output->entry.text);
    }
    EXPECT_TRUE(child) << "the request is not on the subagent's session";
    ASSERT_FALSE(spoken.empty()) << "nothing the subagent said was reported";
    for (const std::string& text : spoken)
        EXPECT_TRUE(text == words || text == answer) << "not the subagent's: " << text;
}

}  // namespace
}  // namespace glim::claude
