/*
 * Drives an AppServerChannel against peers the tests control: with line framing a `sh` script
 * behind pipes, with WebSocket framing the test itself at the far end of a socket pair. What the
 * peer sends comes out of the incoming stream as typed events, which the tests take off one at a
 * time and compare in order of arrival. A failed request surfaces as an AdapterError in the
 * caller, while the end of a connection shows up in the stream as Closed. On the WebSocket side
 * the HTTP upgrade has to be finished before frames are exchanged.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "GlimAdapterCodex/Channel/AppServerChannel.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Net/WebSocketClient.hpp"
#include "GlimSystem/Process/PipedProcess.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

using Channel = AppServerChannel;
// The bound given to initialize, nextWithin and writeAll; the poll in WebSocketPeer::read uses the
// same span, written as 20000 ms.
constexpr std::chrono::seconds patience{20};

// A scripted app server on stdio: a shell script that reads requests and prints canned lines.
std::unique_ptr<Channel> scriptedChild(const std::string& script) {
    sys::ProcessOptions options;
    options.arguments = {"sh", "-c", script};
    options.environment = {"PATH=/usr/bin:/bin"};
    options.lookup = sys::ExecutableLookup::searchPath;
    // The two callbacks below share ownership of the child. They alone keep it alive after this
    // function returns, since the peer otherwise holds just a descriptor number.
    auto child = std::make_shared<sys::PipedProcess>(sys::PipedProcess::start(options));
    Channel::Peer peer{.readFd = child->outputFd(),
                       .write = [child](std::string_view bytes) { child->write(bytes); },
                       .end = [child] { child->end(); }};
    return std::make_unique<Channel>(std::move(peer), Channel::Framing::lines, "glimagents");
}

// Turns a thrown AdapterError into its text, so a test can compare it in one expression. An action
// that returns normally gives "(no error)", which makes a missing throw fail with a readable
// difference; other exception types pass through.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AdapterError& error) {
        return error.what();
    }
    return "(no error)";
}

// Each `read -r` in the script takes one line the channel writes, so the calls below must follow
// the script's order: initialize and its notification, loadedThreads (id 1), the answer, then
// resumeThread (id 2).
TEST(AppServerChannelTests, LinesWithoutJsonrpcCarryQuestionsThreadsAndAnswers) {
    glim::testing::TemporaryDirectory folder{"glim-channel"};
    const std::string written = folder.path("written");
    // The server's question reuses id 0, which the initialize request had as well, so the channel
    // has to tell a request from a response by more than its id. The reply to id 1 comes in two
    // pieces 0.1 s apart and must be joined again. The reply to id 7 belongs to no request and
    // must not disturb the one waiting for id 2. The closing `cat` keeps the child alive, so the
    // channel ends when the test closes it.
    const std::string script =
        "read -r init; printf '%s\\n' '{\"id\":0,\"result\":{\"userAgent\":\"codex\"}}'\n"
        "read -r initialized; echo \"$init\" > '" +
        written + ".init'; echo \"$initialized\" >> '" + written +
        ".init'\n"
        "printf '%s\\n' '{\"method\":\"item/tool/requestUserInput\",\"id\":0,\"params\":{\"threadId\":\"t1\","
        "\"turnId\":\"u1\",\"itemId\":\"call_1\",\"isBlocking\":false,\"questions\":[{\"id\":\"colour\","
        "\"header\":\"Colour\",\"question\":\"Which?\",\"options\":[{\"label\":\"Red\",\"description\":"
        "\"warm\"}],"
        "\"isOther\":null}]}}'\n"
        "printf '%s\\n' '{\"method\":\"thread/started\",\"params\":{\"thread\":{\"id\":\"t1\"}}}'\n"
        "printf '%s\\n' "
        "'{\"method\":\"serverRequest/resolved\",\"params\":{\"threadId\":\"t1\",\"requestId\":\"0\"}}'\n"
        "read -r list; printf '{\"id\":1,\"res'; sleep 0.1; printf 'ult\":{\"data\":[\"t1\",\"t2\"]}}\\n'\n"
        "read -r answer; echo \"$answer\" > '" +
        written +
        "'\n"
        "read -r resume; printf '%s\\n%s\\n' '{\"id\":7,\"result\":{}}' "
        "'{\"id\":2,\"error\":{\"message\":\"no such thread\"}}'\n"
        "exec cat > /dev/null\n";
    auto channel = scriptedChild(script);
    AsyncStream<Channel::Incoming>::Stream incoming = channel->incoming();
    channel->initialize(patience);

    const auto first = glim::testing::nextWithin(incoming, patience);
    ASSERT_TRUE(first.has_value());
    const auto* question = std::get_if<Channel::Question>(&*first);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->requestID, Channel::RPCID{std::int64_t{0}});
    EXPECT_FALSE(question->isBlocking);
    EXPECT_EQ(question->itemID, "call_1");
    ASSERT_EQ(question->questions.size(), 1u);
    EXPECT_EQ(question->questions[0].options->at(0).description, "warm");
    // A JSON null reads as an absent value, not as false.
    EXPECT_EQ(question->questions[0].isOther, std::nullopt);
    EXPECT_EQ(glim::testing::nextWithin(incoming, patience), Channel::Incoming{Channel::ThreadStarted{"t1"}});
    // The same digits as a string are another identifier.
    EXPECT_EQ(glim::testing::nextWithin(incoming, patience),
              Channel::Incoming(Channel::Resolved{"t1", Channel::RPCID{std::string("0")}}));
    EXPECT_NE(Channel::RPCID{std::int64_t{0}}, Channel::RPCID{std::string("0")});

    EXPECT_EQ(channel->loadedThreads(), (std::vector<std::string>{"t1", "t2"}));
    channel->answerQuestion(question->requestID, {{"colour", {"Red"}}});
    // This also orders the file access below: the script stores the answer before it reads the
    // resume request, so once the refusal is back the file has been written.
    EXPECT_EQ(errorOf([&] { channel->resumeThread("t2"); }),
              "app-server refused thread/resume: no such thread");

    std::string answer;
    // `>>` stops at white space, so this takes in the whole answer only as long as the channel
    // writes compact JSON.
    std::ifstream(written) >> answer;
    EXPECT_EQ(nlohmann::json::parse(answer),
              nlohmann::json::parse(
                  R"({"id":0,"jsonrpc":"2.0","result":{"answers":{"colour":{"answers":["Red"]}}}})"));
    std::ifstream handshake(written + ".init");
    std::string init;
    std::string initialized;
    std::getline(handshake, init);
    std::getline(handshake, initialized);
    // The name is the last argument scriptedChild gives the channel.
    EXPECT_EQ(nlohmann::json::parse(init)["params"]["clientInfo"],
              nlohmann::json::parse(R"({"name":"glimagents","version":"0.1"})"));
    EXPECT_EQ(nlohmann::json::parse(initialized)["method"], "initialized");

    channel->close();
    // A second close must be harmless: the stream carries a single Closed and nothing after it,
    // and later calls fail with the same text.
    channel->close();
    EXPECT_EQ(glim::testing::nextWithin(incoming, patience), Channel::Incoming{Channel::Closed{}});
    EXPECT_EQ(glim::testing::nextWithin(incoming, patience), std::nullopt);
    EXPECT_EQ(errorOf([&] { channel->loadedThreads(); }), "app-server channel closed");
    EXPECT_EQ(errorOf([&] { channel->answerQuestion(Channel::RPCID{std::int64_t{1}}, {}); }),
              "app-server channel closed");
}

TEST(AppServerChannelTests, AChildThatExitsFailsEveryWaitingRequest) {
    // The child takes the request and exits without a reply. The end of its output has to fail the
    // pending initialize; if the wait ran out instead, the text would be the timeout message of
    // the next test.
    auto channel = scriptedChild("read -r init; exit 0");
    AsyncStream<Channel::Incoming>::Stream incoming = channel->incoming();
    EXPECT_EQ(errorOf([&] { channel->initialize(patience); }), "app-server channel closed");
    EXPECT_EQ(glim::testing::nextWithin(incoming, patience), Channel::Incoming{Channel::Closed{}});
}

TEST(AppServerChannelTests, AChildThatNeverAnswersTimesOut) {
    // The loop goes on reading and keeps its output open, so neither a failed write nor an end of
    // file can end the wait, just the 100 ms limit.
    auto channel = scriptedChild("while read -r line; do :; done");
    EXPECT_EQ(
        errorOf([&] { channel->initialize(std::chrono::milliseconds(100)); }),
        "Codex app-server timed out during initialization. Check that the CLI can start under this profile, "
        "then retry.");
}

TEST(AppServerChannelTests, WhatCodexSentTheOwnerOfAThreadLeavesItsApprovalsToTheOwner) {
    // The messages 0.169.0 sent an owner whose command asked for approval, replayed as they came.
    const std::string fixture = std::string(GLIM_CODEX_FIXTURES_DIR) + "/app-server/real/owner-approval.log";
    // sed prints the log lines that begin with `<< `, without that prefix; the loop then keeps the
    // child from exiting. The test never calls initialize, so these events have to reach the
    // stream without a handshake.
    auto channel = scriptedChild("sed -n 's/^<< //p' '" + fixture + "'; while read -r line; do :; done");
    AsyncStream<Channel::Incoming>::Stream incoming = channel->incoming();
    const auto first = glim::testing::nextWithin(incoming, patience);
    ASSERT_TRUE(first.has_value());
    const auto* started = std::get_if<Channel::ThreadStarted>(&*first);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->threadID, "01a2cc0a-6cf3-7901-aaa9-6feef3396c27");
    // The command approval is no question, and its resolution names no question held here.
    const auto second = glim::testing::nextWithin(incoming, patience);
    ASSERT_TRUE(second.has_value());
    const auto* resolved = std::get_if<Channel::Resolved>(&*second);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(resolved->requestID, Channel::RPCID{std::int64_t{0}});
    channel->close();
    EXPECT_EQ(glim::testing::nextWithin(incoming, patience), Channel::Incoming{Channel::Closed{}});
}

// The WebSocket side of the control socket, played by the test over a socket pair.
class WebSocketPeer {
public:
    WebSocketPeer() {
        auto [mine, theirs] = sys::UnixSocket::pair();
        mine_ = std::make_shared<sys::UnixSocket>(std::move(mine));
        theirs_ = std::make_shared<sys::UnixSocket>(std::move(theirs));
    }

    // The channel reads from a bare descriptor of `theirs_`, so that socket must stay open while
    // the channel lives; the callbacks hold a share of it. Ending the peer shuts down just the
    // write direction, which the test's side sees as end of stream.
    std::unique_ptr<Channel> channel() {
        Channel::Peer peer{
            .readFd = theirs_->fd(),
            .write = [socket = theirs_](std::string_view bytes) { socket->writeAll(bytes, patience); },
            .end = [socket = theirs_] { socket->shutdownWrite(); }};
        return std::make_unique<Channel>(std::move(peer), Channel::Framing::webSocket, "glimagents");
    }

    // Bytes from the channel until `until` holds for them.
    std::string read(const std::function<bool(const std::string&)>& until) {
        char buffer[65536];
        // `received_` carries over between calls and `until` sees all of it, so a call can return
        // without reading. On a timeout, an error or end of stream the bytes so far are returned,
        // and the caller has to check them itself.
        while (!until(received_)) {
            pollfd ready{.fd = mine_->fd(), .events = POLLIN, .revents = 0};
            if (::poll(&ready, 1, 20000) <= 0) break;
            const ssize_t got = ::read(mine_->fd(), buffer, sizeof buffer);
            if (got <= 0) break;
            received_.append(buffer, static_cast<std::size_t>(got));
        }
        return received_;
    }
    void acceptUpgrade() {
        const std::string request =
            read([](const std::string& bytes) { return bytes.find("\r\n\r\n") != std::string::npos; });
        // The header name with its colon and space is 19 characters long, so the key runs from `at
        // + 19` to the next line end.
        const std::size_t at = request.find("Sec-WebSocket-Key: ");
        const std::string key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
        send(
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            sys::WebSocketClient::acceptFor(key) +
            "\r\nx-codex-websocket-max-unfragmented-message-bytes: 16777216\r\n\r\n");
        // Drops the request up to and including its blank line. If it stayed, a later wait for a
        // few frame bytes would be met at once by the old headers.
        received_.erase(0, request.find("\r\n\r\n") + 4);
    }
    void send(std::string_view bytes) { mine_->writeAll(bytes, patience); }
    // `first` holds the FIN bit and the opcode: 0x81 is a whole text message, 0x01 a first text
    // fragment, 0x80 the last continuation and 0x89 a ping. Payloads under 126 bytes put their
    // length in the second byte; longer ones write 127 and eight bytes, highest first, so 300
    // becomes six zero bytes, 0x01 and 0x2c. The mask bit stays clear, as the protocol demands of
    // a server.
    static std::string frame(int first, std::string_view payload) {
        std::string bytes(1, static_cast<char>(first));
        if (payload.size() < 126) {
            bytes.push_back(static_cast<char>(payload.size()));
        } else {
            bytes.push_back(127);
            for (int shift = 56; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<char>((payload.size() >> shift) & 0xff));
        }
        return bytes + std::string(payload);
    }

private:
    std::shared_ptr<sys::UnixSocket> mine_;
    std::shared_ptr<sys::UnixSocket> theirs_;
    std::string received_;
};

TEST(AppServerChannelTests, TheControlSocketSpeaksWebSocketFramesSplitAnyWay) {
    WebSocketPeer peer;
    auto channel = peer.channel();
    AsyncStream<Channel::Incoming>::Stream incoming = channel->incoming();
    // The channel sends its upgrade request unprompted, so this can run before initialize.
    peer.acceptUpgrade();
    // initialize blocks this thread until its response arrives, so another thread has to play the
    // server.
    std::thread answer([&] {
        // Six bytes are the smallest masked client frame: two of header and four of mask.
        peer.read([](const std::string& bytes) { return bytes.size() >= 6; });
        // A ping may come between the fragments of a message. The text pieces must still join to
        // `{"id":0,"result":{}}`.
        const std::string response = WebSocketPeer::frame(0x01, R"({"id":0,)") +
                                     WebSocketPeer::frame(0x89, "hb") +
                                     WebSocketPeer::frame(0x80, R"("result":{}})");
        // Single bytes split headers and payloads at every possible place.
        for (char c : response) peer.send(std::string_view(&c, 1));
    });
    channel->initialize(patience);
    // `received_` has no lock, so the thread must be done before this one uses the peer again.
    answer.join();
    peer.send(WebSocketPeer::frame(0x81, R"({"method":"thread/started","params":{"thread":{"id":"t9"}}})"));
    EXPECT_EQ(glim::testing::nextWithin(incoming, patience), Channel::Incoming{Channel::ThreadStarted{"t9"}});
    // The pong for the ping came back masked.
    const std::string sent =
        peer.read([](const std::string& bytes) { return bytes.find('\x8a') != std::string::npos; });
    // 0x8a is FIN with the pong opcode. The search is repeated because read also returns when its
    // wait runs out.
    EXPECT_NE(sent.find('\x8a'), std::string::npos);
}

TEST(AppServerChannelTests, AMessageOverSixteenMebibytesClosesTheChannel) {
    WebSocketPeer peer;
    auto channel = peer.channel();
    AsyncStream<Channel::Incoming>::Stream incoming = channel->incoming();
    peer.acceptUpgrade();
    // Only the header and a first piece: the channel gives up before buffering the rest.
    const std::string frame = WebSocketPeer::frame(0x81, std::string(Channel::messageLimit + 1, ' '));
    // The header takes 10 of these bytes and 4,086 spaces follow, so the channel can judge the
    // size just by the length the header declares.
    peer.send(std::string_view(frame).substr(0, 4096));
    EXPECT_EQ(glim::testing::nextWithin(incoming, patience), Channel::Incoming{Channel::Closed{}});
    EXPECT_TRUE(channel->isClosed());
}

TEST(AppServerChannelTests, AnUpgradeWithTheWrongKeyClosesTheChannel) {
    WebSocketPeer peer;
    auto channel = peer.channel();
    AsyncStream<Channel::Incoming>::Stream incoming = channel->incoming();
    peer.read([](const std::string& bytes) { return bytes.find("\r\n\r\n") != std::string::npos; });
    // The status and upgrade headers are in order; the accept value is not the one derived from
    // the key the channel sent.
    peer.send(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: bm90IGl0\r\n\r\n");
    EXPECT_EQ(glim::testing::nextWithin(incoming, patience), Channel::Incoming{Channel::Closed{}});
}

}  // namespace
}  // namespace glim::codex
