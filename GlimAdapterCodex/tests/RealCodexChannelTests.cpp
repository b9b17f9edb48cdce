#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "GlimAdapterCodex/Channel/AppServerChannel.hpp"
#include "GlimSystem/Process/PipedProcess.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

using Channel = AppServerChannel;
constexpr std::chrono::seconds patience{60};

bool haveCodex() {
    std::error_code error;
    return std::filesystem::exists(GLIM_CODEX_CLI_PATH, error);
}

// The pinned Codex CLI with a private home and no network: its app server listens on the control
// socket that the adapter reaches through `codex app-server proxy`.
TEST(RealCodexChannelTests, TheProxyOfTheControlSocketSpeaksWebSocket) {
    if (!haveCodex()) GTEST_SKIP() << "the Codex CLI is not installed";
    glim::testing::TemporaryDirectory home{"glim-codex-real"};
    const std::string codexHome = home.path(".codex");
    std::filesystem::create_directories(codexHome);
    std::filesystem::create_directories(home.path("work"));
    const std::string path = std::filesystem::path(GLIM_CODEX_CLI_PATH).parent_path().string() + ":/usr/bin:/bin";
    const std::map<std::string, std::string> environment = {
        {"HOME", home.path()}, {"CODEX_HOME", codexHome}, {"PATH", path}, {"GLIMAGENTS_INTERNAL_RUN", "1"}};
    sys::ProcessOptions options;
    options.arguments = {GLIM_CODEX_CLI_PATH, "app-server", "--listen", "unix://"};
    options.environment = sys::environmentFrom(environment);
    options.workingDirectory = home.path("work");
    sys::PipedProcess server = sys::PipedProcess::start(options);

    const std::string socket = codexHome + "/app-server-control/app-server-control.sock";
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    std::error_code error;
    while (!std::filesystem::is_socket(socket, error) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::is_socket(socket, error)) << "no control socket at " << socket;

    auto channel = Channel::startProxy("codex", socket, environment, "glimagents");
    AsyncStream<Channel::Incoming>::Stream incoming = channel->incoming();
    channel->initialize(patience);
    EXPECT_TRUE(channel->loadedThreads().empty());
    const nlohmann::json started = channel->request(
        "thread/start", {{"approvalPolicy", "on-request"}, {"sandbox", "read-only"}, {"cwd", home.path("work")}},
        patience);
    const std::string thread = started.at("thread").at("id").get<std::string>();
    bool announced = false;
    while (!announced) {
        std::optional<Channel::Incoming> next = glim::testing::nextWithin(incoming, patience);
        ASSERT_TRUE(next.has_value());
        if (const auto* threadStarted = std::get_if<Channel::ThreadStarted>(&*next))
            announced = threadStarted->threadID == thread;
    }
    EXPECT_EQ(channel->loadedThreads(), std::vector<std::string>{thread});
    channel->close();
    server.end();
}

}  // namespace
}  // namespace glim::codex
