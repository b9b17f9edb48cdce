/*
 * Exercises DecisionClient against scripted peers, bare listeners and a real DecisionServer, and
 * checks which of three outcomes a request ends in: unreachable when it could not be delivered,
 * unanswered when no usable reply came back, or decided. ScriptedPeer controls the exact reply
 * bytes and when the connection closes, which a real server would not allow. Where client and
 * server run together, the client blocks in a Task while the test thread takes the event and
 * answers or stops the server; the Task's scope ends before its result is read.
 */
#include "GlimHookTransport/Decision/DecisionClient.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GlimHookTransport/Decision/DecisionChannel.hpp"
#include "GlimHookTransport/Decision/DecisionServer.hpp"
#include "GlimHookTransport/tests/DecisionTestSupport.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimSystem/Net/Waker.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::hooks {
namespace {

using namespace glim::hooks::testing;
using Outcome = DecisionClient::Outcome;

const Outcome unreachable{Outcome::Unreachable{}};
const Outcome unanswered{Outcome::Unanswered{}};
Outcome decided(HookDecision decision) {
    return {Outcome::Decided{std::move(decision)}};
}

// A stand-in for the application that answers one connection with a script: it receives the
// request line and writes whatever the script returns, then closes (or holds the connection
// until the test ends when told to).
class ScriptedPeer {
public:
    // With `hold` false the peer closes right after writing, so the client sees the end of the
    // stream; with it true only the client's own time limit can end a wait for missing bytes.
    struct Reply {
        std::string bytes;
        bool hold = false;
    };

    // Listening starts in the initializer list, before the task runs, so a client may connect as
    // soon as the constructor returns.
    ScriptedPeer(const std::string& path, std::function<Reply(const std::string&)> script)
        : listener_(sys::UnixListener::listen(path)),
          waker_(sys::Waker::create()),
          task_([this, script = std::move(script)](std::stop_token) {
              // Waits without a limit, but the waker can end it, which covers a test that never
              // connects.
              auto connection = listener_.accept(sys::waitForever, &waker_);
              if (!connection) return;
              const auto request = connection->readLine(DecisionChannel::lineLimit, patience, &waker_);
              const Reply reply = script(request.text);
              try {
                  connection->writeAll(reply.bytes, patience);
              } catch (const Error&) {
                  // The client gave up first.
              }
              // Parks on a read until the client closes, sends something or the destructor wakes
              // it.
              if (reply.hold) connection->readLine(1, sys::waitForever, &waker_);
          }) {}
    // The wake has to come before the task ends, since its body may be blocked in a wait without a
    // time limit.
    ~ScriptedPeer() {
        waker_.wake();
        task_.cancel();
    }

private:
    // The task is declared last on purpose: its body uses the listener and the waker, so both must
    // be built before it and destroyed after it.
    sys::UnixListener listener_;
    sys::Waker waker_;
    Task task_;
};

class DecisionClientTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory directory{"glim-dc"};
    // Uses `directory`, so it must stay declared after it.
    const std::string path = directory.path("decision.sock");
    const std::string payload = payloadLine("client");
};

TEST_F(DecisionClientTest, NobodyThereIsUnreachable) {
    EXPECT_EQ(DecisionClient::request(payload, path, 5.0), unreachable) << "no file";
    { auto gone = sys::UnixListener::listen(path); }
    // The listener is gone but its socket file remains, so this is a refused connection rather
    // than a missing path.
    EXPECT_EQ(DecisionClient::request(payload, path, 5.0), unreachable) << "a socket nobody serves";
    EXPECT_EQ(DecisionClient::request(payload, path, std::nullopt), unreachable);

    const std::string base = directory.path() + "/";
    // The live server's path is the first 103 bytes of this 104-byte one. A client that cut the
    // path short would reach that server and wait for a reply instead of reporting unreachable.
    const std::string tooLong = base + std::string(104 - base.size(), 'q');
    DecisionServer server(base + std::string(103 - base.size(), 'q'));
    auto events = server.start();
    EXPECT_EQ(DecisionClient::request(payload, tooLong, 5.0), unreachable) << "a path over 103 bytes";
}

TEST_F(DecisionClientTest, ReadsOneReplyLine) {
    struct Case {
        const char* name;
        std::string reply;
        Outcome outcome;
    };
    // A reply counts as decided once it names a behavior, and an unknown name falls back to defer;
    // a line without one is unanswered. In the last row the leading spaces would be valid JSON, so
    // it is the length alone that spoils the reply.
    const std::vector<Case> cases = {
        {"allow", "{\"behavior\":\"allow\"}\n", decided(HookDecision::allow())},
        {"no line feed before the end", R"({"behavior":"deny","message":"no"})",
         decided(HookDecision::deny("no"))},
        {"bytes after the line feed", "{\"behavior\":\"prompt\"}\n{\"behavior\":\"allow\"}\ngarbage",
         decided(HookDecision::prompt())},
        {"defer", "{\"behavior\":\"defer\"}\n", decided(HookDecision::defer())},
        {"an unknown behavior", "{\"behavior\":\"block\"}\n", decided(HookDecision::defer())},
        {"closed without a reply", "", unanswered},
        {"an empty line", "\n", unanswered},
        {"an empty object", "{}\n", unanswered},
        {"not JSON", "yes please\n", unanswered},
        {"a line over the limit",
         std::string(DecisionChannel::lineLimit + 1, ' ') + "{\"behavior\":\"allow\"}\n", unanswered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        glim::testing::TemporaryDirectory own{"glim-dc"};
        const std::string socket = own.path("s");
        ScriptedPeer peer(socket, [&](const std::string&) { return ScriptedPeer::Reply{c.reply}; });
        EXPECT_EQ(DecisionClient::request(payload, socket, 5.0), c.outcome);
        // No time limit on the reply must not turn into an endless wait for a socket that is not
        // there.
        EXPECT_EQ(DecisionClient::request(payload, own.path("missing"), std::nullopt), unreachable);
    }
}

TEST_F(DecisionClientTest, WaitsForTheReplyOnlyAsLongAsAsked) {
    struct Case {
        std::optional<double> timeout;
        bool serverReplies;
        Outcome outcome;
    };
    // The row with 1.0e300 seconds is far beyond what a 64-bit tick count can hold, so the
    // deadline must not wrap into the past and drop the waiting reply.
    const std::vector<Case> cases = {
        // A deadline already passed reads nothing, even with the reply waiting.
        {0.0, true, unanswered},
        {-3.0, true, unanswered},
        {0.2, false, unanswered},
        {5.0, true, decided(HookDecision::allow())},
        {1.0e300, true, decided(HookDecision::allow())},
        {std::nullopt, true, decided(HookDecision::allow())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout ? std::to_string(*c.timeout) : "no time-out");
        glim::testing::TemporaryDirectory own{"glim-dc"};
        const std::string socket = own.path("s");
        ScriptedPeer peer(socket, [&](const std::string&) {
            // Holding the connection open makes the 0.2 second row end by time-out; a peer that
            // closed would give unanswered as well and prove nothing about the limit.
            return ScriptedPeer::Reply{c.serverReplies ? "{\"behavior\":\"allow\"}\n" : "", true};
        });
        EXPECT_EQ(DecisionClient::request(payload, socket, c.timeout), c.outcome);
    }
}

TEST_F(DecisionClientTest, DeliveryHasItsOwnLimit) {
    // A listener that never accepts, with room for one waiting connection.
    auto listener = sys::UnixListener::listen(path, 0);
    auto waiting = sys::UnixSocket::connect(path, patience);
    const auto limit = std::chrono::milliseconds(200);
    // The 200 ms cover delivery and are separate from the 5 seconds allowed for the reply. Running
    // out of them means unreachable, not unanswered.
    EXPECT_EQ(DecisionClient::request(payload, path, 5.0, limit), unreachable) << "the backlog stays full";

    glim::testing::TemporaryDirectory own{"glim-dc"};
    const std::string socket = own.path("s");
    // Nobody accepts here either, but the backlog has room, so connecting succeeds and the delay
    // moves to the write.
    auto deaf = sys::UnixListener::listen(socket);
    // At 4 MiB the request is more than the socket buffers take, so the write stalls with nobody
    // reading.
    const std::string huge = R"({"pad":")" + std::string(4 * 1024 * 1024, 'x') + "\"}";
    EXPECT_EQ(DecisionClient::request(huge, socket, 5.0, limit), unreachable) << "the request is never read";
}

TEST_F(DecisionClientTest, RoundTripThroughTheServerOnOneLine) {
    DecisionServer server(path);
    auto events = server.start();
    std::optional<HookDecision> result;
    {
        Task client([&](std::stop_token) {
            // The payload spans several lines while the server reads a request as one line. Sent
            // unchanged, its first line would be just an opening brace and be rejected.
            result = DecisionClient::decision("{\r\n\"hook_event_name\":\"Stop\",\n\"session_id\":\"rt\"}",
                                              path, 5.0);
        });
        const auto request = nextArrival(events);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->payload.hookEventName, "Stop");
        EXPECT_TRUE(server.respond(request->correlationID, HookDecision::deny("wait for /ci")));
    }
    EXPECT_EQ(result, HookDecision::deny("wait for /ci"));

    server.stop();
    // `decision` gives nullopt for a missing server, where `request` would say unreachable.
    EXPECT_EQ(DecisionClient::decision(payload, path, 5.0), std::nullopt);
}

TEST_F(DecisionClientTest, ServerStoppingWhileWaitingIsUnanswered) {
    DecisionServer server(path);
    auto events = server.start();
    // Starts as a different outcome, so the final check fails if the client never stores one.
    Outcome outcome = unreachable;
    {
        Task client([&](std::stop_token) { outcome = DecisionClient::request(payload, path, std::nullopt); });
        // The request must have arrived before the stop. Stopping earlier could beat the
        // connection and give unreachable instead.
        ASSERT_TRUE(nextArrival(events));
        server.stop();
    }
    EXPECT_EQ(outcome, unanswered);
}

}  // namespace
}  // namespace glim::hooks
