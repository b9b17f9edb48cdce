/*
 * Connects an AppServerChannel through the Codex proxy to an app server on its control socket and
 * checks that a thread started over it is both announced and listed as loaded. The server must be
 * up before the proxy starts, and the channel must be initialised before it sends requests.
 */
#include <gtest/gtest.h>

#include "GlimAdapterCodex/Channel/AppServerChannel.hpp"
#include "GlimTesting/CodexHome.hpp"
#include "GlimTesting/RealTool.hpp"
#include "GlimTesting/StreamWait.hpp"

namespace glim::codex {
namespace {

using Channel = AppServerChannel;
using glim::testing::codexPatience;

// The pinned Codex CLI with a private home and no network: its app server listens on the control
// socket that the adapter reaches through `codex app-server proxy`.
TEST(RealCodexChannelTests, TheProxyOfTheControlSocketSpeaksWebSocket) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    glim::testing::CodexHome home(
        [](const std::vector<std::string>&) { return glim::testing::ResponsesReply{"Idle."}; });
    // Set before the server starts, because the server and the proxy both take their environment
    // from this map.
    home.environment["GLIMAGENTS_INTERNAL_RUN"] = "1";
    std::optional<sys::PipedProcess> server = home.startControlServer();
    ASSERT_TRUE(server.has_value()) << "no control socket at " << home.controlSocket();

    auto channel = Channel::startProxy("codex", home.controlSocket(), home.environment, "glimagents");
    // The stream is taken before the first request, so the announcement of the new thread cannot
    // slip past unread.
    AsyncStream<Channel::Incoming>::Stream incoming = channel->incoming();
    channel->initialize(codexPatience);
    EXPECT_TRUE(channel->loadedThreads().empty());
    const nlohmann::json started = channel->request(
        "thread/start", {{"approvalPolicy", "on-request"}, {"sandbox", "read-only"}, {"cwd", home.work()}},
        codexPatience);
    const std::string thread = started.at("thread").at("id").get<std::string>();
    bool announced = false;
    // Other notices may come first and are skipped. If nothing arrives in time the assertion ends
    // the test, so the loop cannot hang.
    while (!announced) {
        std::optional<Channel::Incoming> next = glim::testing::nextWithin(incoming, codexPatience);
        ASSERT_TRUE(next.has_value());
        if (const auto* threadStarted = std::get_if<Channel::ThreadStarted>(&*next))
            announced = threadStarted->threadID == thread;
    }
    // The list was empty before the request, so it must now hold exactly this thread.
    EXPECT_EQ(channel->loadedThreads(), std::vector<std::string>{thread});
    channel->close();
    server->end();
}

}  // namespace
}  // namespace glim::codex
