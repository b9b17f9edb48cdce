/*
 * Drives a live Codex session in which a scripted model starts a waiting shell command and then
 * types into it, and checks how the adapter describes both calls. The adapter is started before
 * the owner's turn, its events are collected until the turn ends, and the tool calls are compared
 * afterwards.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>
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

// The pinned CLI runs a command that waits for a line, and the model types one into it: the
// typing reads as the command it continues, in the shell's own words, not as a test run.
TEST(RealCodexStdinTests, TypingIntoARunningCommandReadsAsThatCommand) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    const std::string waiting = "read line; echo got-$line";
    glim::testing::CodexHome codex([&](const std::vector<std::string>& outputs) {
        // A terminal and a short yield let the call return while `read` is still waiting, so its
        // output names a live session.
        if (outputs.empty())
            return glim::testing::ResponsesReply{
                "", {{"exec_command", {{"cmd", waiting}, {"tty", true}, {"yield_time_ms", 300}}}}};
        std::smatch session;
        // The session number is known only at run time: an output containing "session ID 7" yields
        // a write_stdin call with session_id 7. The newline in `chars` is what completes the
        // shell's `read`. If no number is found the model just says "Done.", and the count of two
        // started calls below fails.
        if (outputs.size() == 1 && std::regex_search(outputs[0], session, std::regex("session ID ([0-9]+)")))
            return glim::testing::ResponsesReply{
                "", {{"write_stdin", {{"session_id", std::stoll(session[1].str())}, {"chars", "hello\n"}}}}};
        return glim::testing::ResponsesReply{"Done."};
    });
    const std::shared_ptr<CodexAdapter> adapter =
        CodexAdapter::make(codex.configuration(), codex.environment);
    AsyncStream<AgentEvent>::Stream events = adapter->start({});
    std::vector<ToolCall> started;
    {
        glim::testing::CodexOwner owner(codex);
        owner.startTurn("Answer the prompt.", codex.work());
        // An empty result ends the loop as well as TurnEnded, so a stalled session reaches the
        // checks instead of hanging.
        while (std::optional<AgentEvent> event = glim::testing::nextWithin(events, codexPatience)) {
            if (const auto* call = std::get_if<Kind::ToolCallStarted>(&event->kind.value))
                started.push_back(call->call);
            if (std::holds_alternative<Kind::TurnEnded>(event->kind.value)) break;
        }
    }
    adapter->stop({});
    // Neither the command text, which has got-$line, nor the typed text contains "got-hello"; only
    // the shell's own output can supply it.
    EXPECT_TRUE(codex.model.sawWithin("got-hello", codexPatience))
        << "the typed line never reached the command";
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].rawName, "exec_command");
    EXPECT_EQ(started[1].rawName, "write_stdin");
    EXPECT_EQ(started[1].activity, Activity::unclassified);
    EXPECT_EQ(started[1].shellCommand, waiting);
}

}  // namespace
}  // namespace glim::codex
