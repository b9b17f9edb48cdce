/*
 * Follows a real session whose one command fails, then asks the adapter for the evidence a Watch
 * letter would be written from. Hooks are installed and the event stream opened before the owner's
 * turn starts. The test waits for the command's output event, takes the session from it, and uses
 * that session to request the prompt and the observations.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimTesting/CodexHome.hpp"
#include "GlimTesting/CodexOwner.hpp"
#include "GlimTesting/RealTool.hpp"
#include "GlimTesting/StreamWait.hpp"

namespace glim::codex {
namespace {

using Kind = AgentEventKind;
using glim::testing::codexPatience;

// A session the pinned CLI ran, read back as Watch evidence from the rollout the adapter follows.
TEST(RealCodexWatchEvidenceTests, ARealSessionGivesWatchItsPromptCommandAndResult) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    glim::testing::CodexHome codex([](const std::vector<std::string>& outputs) {
        // The first request has no outputs and gets the failing `ls`; the request that carries its
        // output gets the closing text.
        if (!outputs.empty()) return glim::testing::ResponsesReply{"It failed."};
        return glim::testing::ResponsesReply{"",
                                             {{"exec_command", {{"cmd", "ls /nonexistent-glim-folder"}}}}};
    });
    const std::shared_ptr<CodexAdapter> adapter =
        CodexAdapter::make(codex.configuration(), codex.environment);
    codex.installHooks(*adapter);
    AsyncStream<AgentEvent>::Stream events = adapter->start({});
    {
        glim::testing::CodexOwner owner(codex);
        owner.startTurn("List the folder.", codex.work());
        // The call's output is read from the rollout, so the adapter follows that file by then.
        std::optional<SessionID> session;
        while (std::optional<AgentEvent> event = glim::testing::nextWithin(events, codexPatience)) {
            const auto* finished = std::get_if<Kind::ToolCallFinished>(&event->kind.value);
            // Other finished-call events are passed over, because only this raw name marks the
            // output entry that the evidence depends on. If the stream ends or times out first,
            // `session` stays empty and the assertion below stops the test.
            if (finished && finished->call.rawName == "function_call_output") {
                session = event->session;
                break;
            }
        }
        ASSERT_TRUE(session.has_value());
        const std::optional<WatchLetterRequest> request =
            adapter->watchLetterRequest(*session, Clock::system()->now().advanced(60), {});
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->ownerPrompt, "List the folder.");
        // One shell call becomes two observations, the command and then its result, tied together
        // by the same callID.
        ASSERT_EQ(request->observations.size(), 2u);
        EXPECT_EQ(request->observations[0].kind, WatchLetterRequest::Observation::Kind::command);
        EXPECT_EQ(request->observations[0].text, "ls /nonexistent-glim-folder");
        EXPECT_EQ(request->observations[1].kind, WatchLetterRequest::Observation::Kind::commandResult);
        // GNU `ls` exits with 2 when a path named on its command line cannot be accessed, which is
        // where the number in this text comes from.
        EXPECT_TRUE(request->observations[1].text.starts_with("The harness reported exit code 2."))
            << request->observations[1].text;
        EXPECT_EQ(request->observations[0].callID, request->observations[1].callID);
        // The same native ID under another harness name must give no request: a session is
        // identified by both parts, not by the native ID alone.
        EXPECT_FALSE(adapter->watchLetterRequest(SessionID{"claude-code", session->native},
                                                 Clock::system()->now(), {}));
    }
    adapter->stop({});
}

}  // namespace
}  // namespace glim::codex
