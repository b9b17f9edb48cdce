#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapters/tests/RealRuntime.hpp"
// After the runtime, whose types it uses.
#include "GlimAdapters/tests/EndToEndSteps.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/RelayedHook.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

using namespace std::chrono_literals;

// Claude Code 2.1.358's PreToolUse and PermissionRequest, for the given session and transcript.
nlohmann::json hook(const std::string& event, const std::string& session, const std::string& transcript) {
    nlohmann::json payload = {
        {"session_id", session},
        {"transcript_path", transcript},
        {"cwd", "/tmp"},
        {"permission_mode", "default"},
        {"effort", {{"level", "medium"}}},
        {"model", "claude-opus-5-6"},
        {"hook_event_name", event},
        {"tool_name", "Bash"},
        {"tool_input", {{"command", "touch marker"}, {"description", "Create the marker"}}}};
    if (event == "PreToolUse") payload["tool_use_id"] = "toolu_test_0";
    return payload;
}

// Lets a reader that waits in its open of the pipe go, should the program under test have opened
// it the blocking way: the test then fails instead of hanging in the runtime's stop.
class PipeRelease {
public:
    explicit PipeRelease(std::string path) : path_(std::move(path)) {}
    PipeRelease(const PipeRelease&) = delete;
    PipeRelease& operator=(const PipeRelease&) = delete;
    ~PipeRelease() {
        const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }

private:
    std::string path_;
};

// A hook that names a named pipe as its transcript holds nothing up: a second session's request
// still reaches the queue, and the pipe is said once.
TEST(ClaudeCodePipeTranscript, APipeNamedAsTheTranscriptHoldsUpNoLaterHook) {
    glim::testing::TemporaryDirectory home{"glim-pipe"};
    glim::testing::ScopedEnvironment variables;
    variables.isolateHome(home.path()).unset("CLAUDE_CONFIG_DIR");
    Configuration configuration;
    configuration.stateDirectoryPath = home.path("state");
    configuration.enabledAdapters = {"claude-code"};
    const std::string pipe = home.path("pipe.jsonl");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string first = "6a1d2e3f-0000-4000-8000-000000000001";
    const std::string second = "6a1d2e3f-0000-4000-8000-000000000002";
    const std::string transcript = home.write("second.jsonl", "");

    const glim::testing::CapturedLog log("claude-code");
    // Declared before the runtime, which ends it at its stop should the test leave early.
    std::future<void> asking;
    testing::RealRuntime running(configuration);
    const PipeRelease release(pipe);
    const claude::ClaudeCodeAdapter::Settings& settings = running.claudeCode()->settings();
    glim::testing::relayHook(settings.spoolPath, settings.socketPath, hook("PreToolUse", first, pipe).dump(),
                             "claude-code");
    asking =
        std::async(std::launch::async, [&settings, request = hook("PermissionRequest", second, transcript)] {
            glim::testing::relayHook(settings.spoolPath, settings.socketPath, request.dump(), "claude-code");
        });

    const std::optional<Snapshot> blocked = running.snapshotWhere(
        [&](const Snapshot& snapshot) {
            return snapshot.agents.size() == 2 && snapshot.approvals.size() == 1;
        },
        20s);
    ASSERT_TRUE(blocked) << "the second session's request never reached the store";
    EXPECT_EQ(blocked->approvals.front().session.native, second);
    running.queue->refresh();
    ASSERT_EQ(running.queue->items().size(), 1u);
    EXPECT_TRUE(
        testing::resolved(running.queue->decideSelected(ApprovalDecision{ApprovalDecision::Approve{}})));
    asking.get();

    const std::vector<std::string> said = log.messages(sys::LogLevel::warning);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said.front().rfind(pipe + " is a named pipe, where a file is wanted", 0), 0u) << said.front();
}

}  // namespace
}  // namespace glim::adapters
