/*
 * Drives a real DecisionServer over its Unix socket: a client sends one JSON line, the test takes
 * the arrival from the event stream, answers by correlation id and reads the reply until the
 * server closes. The event stream returned by start() also owns the run: dropping it stops the
 * server, so tests keep `events` in scope while they need one. Around this path the tests check
 * file modes, path and line limits, stale or removed socket files, misbehaving peers and stopping.
 * Many of them finish with roundTrip, which shows that the server still works and that nothing
 * unexpected was queued.
 */
#include "GlimHookTransport/Decision/DecisionServer.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimHookTransport/Decision/DecisionChannel.hpp"
#include "GlimHookTransport/tests/DecisionTestSupport.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::hooks {
namespace {

using namespace glim::hooks::testing;

// Uses lstat, so a symbolic link is reported as itself. A missing file gives 0, which passes
// neither S_ISSOCK nor S_ISREG.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) < 0) return 0;
    return status.st_mode;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

class DecisionServerTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory directory{"glim-ds"};
    // The "run" folder does not exist yet. The server creates it, which is how a test can check
    // its mode.
    const std::string path = directory.path("run/decision.sock");
    // Built but not listening; each test calls start() itself, some after preparing the path
    // first.
    DecisionServer server{path};

    // A request that must come through next, proving nothing else was reported before it.
    HookRequest roundTrip(DecisionServer::Events& events, const std::string& session) {
        auto client = sendRequest(path, payloadLine(session));
        auto request = nextArrival(events);
        EXPECT_TRUE(request);
        // EXPECT_TRUE does not end the function, so this return keeps the lines below from reading
        // an empty optional.
        if (!request) return {};
        EXPECT_EQ(request->payload.sessionID, session);
        EXPECT_TRUE(server.respond(request->correlationID, HookDecision::defer()));
        // Reading until the close, not just one line, also proves that the server ends the
        // connection after its reply.
        EXPECT_EQ(readUntilClosed(client), "{\"behavior\":\"defer\"}\n");
        return *request;
    }
};

TEST_F(DecisionServerTest, ListensPrivatelyAndAnswersOneRequestPerConnection) {
    auto events = server.start();
    EXPECT_TRUE(S_ISSOCK(modeOf(path)));
    // The mask 07777 keeps the permission bits and drops the file type, which the line above has
    // checked.
    EXPECT_EQ(modeOf(path) & 07777, 0600u);
    EXPECT_EQ(modeOf(directory.path("run")) & 07777, 0700u);
    ASSERT_TRUE(server.boundFileIdentity());

    auto client =
        sendRequest(path, R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/w"})");
    const auto request = nextArrival(events);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->correlationID.size(), 36u);
    // Parsing and printing again must give the same 36 characters, so the id is a UUID in its
    // canonical spelling and not merely of the right length.
    EXPECT_EQ(UUID::parse(request->correlationID)->uuidString(), request->correlationID);
    EXPECT_EQ(request->payload.hookEventName, "PermissionRequest");
    EXPECT_EQ(request->payload.cwd, "/w");

    const auto input = decodeJSONObject(json::parseJson(R"({"file_path":"/w/a.txt"})"));
    EXPECT_TRUE(server.respond(request->correlationID, HookDecision::allow(input)));
    EXPECT_EQ(readUntilClosed(client),
              "{\"behavior\":\"allow\",\"updatedInput\":{\"file_path\":\"/w/a.txt\"}}\n");
    // An id is used up by its first answer, so a second one reports false and reaches nobody.
    EXPECT_FALSE(server.respond(request->correlationID, HookDecision::deny()));

    auto denied = sendRequest(path, payloadLine("s2"));
    const auto second = nextArrival(events);
    ASSERT_TRUE(second);
    EXPECT_NE(second->correlationID, request->correlationID);
    EXPECT_TRUE(server.respond(second->correlationID, HookDecision::deny()));
    EXPECT_EQ(readUntilClosed(denied), "{\"behavior\":\"deny\"}\n");
}

TEST_F(DecisionServerTest, SocketPathsUpTo103BytesBind) {
    const std::string base = directory.path() + "/";
    // The padding fills the path to exactly 103 bytes whatever the length of the temporary
    // folder's name.
    const std::string fits = base + std::string(103 - base.size(), 'p');
    DecisionServer fitting(fits);
    auto events = fitting.start();
    EXPECT_TRUE(S_ISSOCK(modeOf(fits)));
    fitting.stop();

    const std::string tooLong = base + std::string(104 - base.size(), 'q');
    DecisionServer failing(tooLong);
    try {
        failing.start();
        FAIL() << "a 104-byte path bound";
    } catch (const AdapterError& error) {
        // The first number is the path's length, the second the bound it must stay below: 103
        // passes and 104 does not, which leaves one byte for the terminating zero.
        EXPECT_EQ(error.description(), "socket path too long (104 >= 104): " + tooLong);
    }
    // The refusal must come before anything is created, so no file is left at the long path, not
    // even under a shortened check of it.
    EXPECT_FALSE(exists(tooLong));
}

TEST_F(DecisionServerTest, ReplacesAStaleSocketButNoOtherFile) {
    ::mkdir(directory.path("run").c_str(), 0700);
    { auto stale = sys::UnixListener::listen(path); }
    // Confirms the setup: the closed listener left its socket file behind, so start() really has
    // something stale to replace.
    ASSERT_TRUE(S_ISSOCK(modeOf(path)));
    {
        auto events = server.start();
        roundTrip(events, "after-stale");
    }
    EXPECT_FALSE(exists(path)) << "cancelling the stream stops the server and removes its socket";

    // The path is free again after the stop, so this creates a regular file where the socket would
    // go.
    std::ofstream(path) << "user data";
    try {
        server.start();
        FAIL() << "a regular file was replaced";
    } catch (const AdapterError& error) {
        EXPECT_NE(error.description().find("not a socket"), std::string::npos) << error.description();
    }
    EXPECT_TRUE(S_ISREG(modeOf(path)));
    server.stop();
    EXPECT_TRUE(S_ISREG(modeOf(path))) << "stop removes only a socket";
}

TEST_F(DecisionServerTest, LineLimitIsOneMebibyteWithoutItsLineFeed) {
    CapturedLog log;
    auto events = server.start();
    const std::string head = R"({"hook_event_name":"PermissionRequest","session_id":"big","pad":")";
    const std::string tail = "\"}";
    // Filler is the limit minus head and tail, so the whole JSON line measures lineLimit bytes and
    // is still valid.
    const std::string exact =
        head + std::string(DecisionChannel::lineLimit - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(exact.size(), DecisionChannel::lineLimit);

    auto refused = sys::UnixSocket::connect(path, patience);
    std::thread writer([&] {
        try {
            // One byte more than the limit stands before the line feed. The extra "x" also breaks
            // the JSON, so the empty log at the end is what shows that the line was dropped for
            // its length and not parsed.
            refused.writeAll(exact + "x\n", patience);
        } catch (const Error&) {
            // The server may close before taking everything.
        }
    });
    writer.join();
    EXPECT_EQ(readUntilClosed(refused), "");

    // Sent after the refused line on purpose: the next arrival must be this one, which rules out
    // that the longer line was reported.
    auto accepted = sendRequest(path, exact);
    const auto request = nextArrival(events);
    ASSERT_TRUE(request) << "the refused line was reported, or the exact one was not";
    EXPECT_EQ(request->payload.sessionID, "big");
    EXPECT_TRUE(server.respond(request->correlationID, HookDecision::prompt()));
    EXPECT_EQ(readUntilClosed(accepted), "{\"behavior\":\"prompt\"}\n");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DecisionServerTest, ALastLineEndedByHalfCloseIsHandled) {
    auto events = server.start();
    auto client = sys::UnixSocket::connect(path, patience);
    // No line feed follows, so the request is complete only once the write side is shut down
    // below.
    client.writeAll(payloadLine("half"), patience);
    client.shutdownWrite();
    const auto request = nextArrival(events);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->payload.sessionID, "half");
    // A peer that closed its side counts as gone, like one that closed entirely.
    const auto gone = nextEvent(events);
    ASSERT_TRUE(gone);
    // The event carries the id of the earlier arrival, which lets the receiver drop the matching
    // pending request.
    EXPECT_EQ(*gone, (ChannelEvent{ChannelEvent::Abandoned{request->correlationID}}));
}

TEST_F(DecisionServerTest, SurvivesBadPeersAndKeepsServingTheOthers) {
    CapturedLog log;
    auto events = server.start();

    // 2 MiB without a line feed: dropped once past the limit.
    auto flood = sys::UnixSocket::connect(path, patience);
    // Writes from its own thread because the flood may block until the server reads or closes.
    std::thread flooding([&] {
        try {
            flood.writeAll(std::string(2 * 1024 * 1024, 'a'), patience);
        } catch (const Error&) {
            // Expected: the server closes in the middle.
        }
    });
    // Not JSON, and JSON that is not a payload: logged without their content, then closed.
    auto garbage = sendRequest(path, "secret-token \x01\xff not json");
    // Valid JSON with an object where a string belongs. The log may name the field, but not the
    // value inside it.
    auto wrongShape = sendRequest(path, R"({"hook_event_name":"Stop","session_id":{"secret":"value"}})");
    // Connects and leaves without a word.
    { auto silent = sys::UnixSocket::connect(path, patience); }
    // A peer that never reads its reply, answered with more than a socket buffer holds.
    auto deaf = sendRequest(path, payloadLine("deaf"));

    flooding.join();
    EXPECT_EQ(readUntilClosed(flood), "");
    EXPECT_EQ(readUntilClosed(garbage), "");
    EXPECT_EQ(readUntilClosed(wrongShape), "");

    // The flood, both bad payloads and the silent visitor came first, yet this is the first
    // arrival, so none of them was reported as a request.
    const auto deafRequest = nextArrival(events);
    ASSERT_TRUE(deafRequest);
    EXPECT_EQ(deafRequest->payload.sessionID, "deaf");

    // Waits, then hangs up: abandoned.
    auto impatient = sendRequest(path, payloadLine("impatient"));
    const auto impatientRequest = nextArrival(events);
    ASSERT_TRUE(impatientRequest);
    { auto leaving = std::move(impatient); }
    // Reported without any answer being tried: the server watches a parked connection for its
    // peer's departure.
    const auto abandoned = nextEvent(events);
    ASSERT_TRUE(abandoned);
    EXPECT_EQ(*abandoned, (ChannelEvent{ChannelEvent::Abandoned{impatientRequest->correlationID}}));
    // Abandoning removes the id, so a late answer returns false instead of claiming delivery.
    EXPECT_FALSE(server.respond(impatientRequest->correlationID, HookDecision::allow()));

    // The 4 MiB reply exceeds what the socket buffers take, so writing it to a client that does
    // not read cannot finish.
    JSONObject huge;
    huge["content"] = JSONValue{nlohmann::json(std::string(4 * 1024 * 1024, 'z'))};
    // Starts as true, so the false expected later can only come from respond().
    bool deafAnswered = true;
    // respond() stays in the write until it gives up, so it runs on another thread while this one
    // shows that other relays are still served.
    std::thread answeringDeaf(
        [&] { deafAnswered = server.respond(deafRequest->correlationID, HookDecision::allow(huge)); });
    // While that reply is stuck, others are served.
    roundTrip(events, "meanwhile");
    // The join must precede the check, as the other thread writes `deafAnswered`.
    answeringDeaf.join();
    EXPECT_FALSE(deafAnswered);
    // A reply that could not be delivered ends like a hang-up: respond() returns false and an
    // abandoned event follows with the same id.
    const auto deafGone = nextEvent(events);
    ASSERT_TRUE(deafGone);
    EXPECT_EQ(*deafGone, (ChannelEvent{ChannelEvent::Abandoned{deafRequest->correlationID}}));

    roundTrip(events, "after");
    const auto lines = log.lines();
    // Only the two malformed payloads are logged. The flood, the silent visitor, the hang-up and
    // the stuck reply add no lines.
    ASSERT_EQ(lines.size(), 2u);
    // The two bad connections may be handled in either order, so the messages are compared without
    // regard to order, while duplicates would still count.
    std::multiset<std::string> messages;
    for (const auto& line : lines) {
        EXPECT_EQ(line.category, "decision-channel");
        EXPECT_EQ(line.level, sys::LogLevel::error);
        messages.insert(line.message);
    }
    EXPECT_EQ(messages, (std::multiset<std::string>{
                            "Rejected hook payload: The given data was not valid JSON.",
                            "Rejected hook payload: The value at session_id is not a string."}));
}

TEST_F(DecisionServerTest, ConcurrentRequestsAreAnsweredIndependently) {
    auto events = server.start();
    auto first = sendRequest(path, payloadLine("one"));
    auto second = sendRequest(path, payloadLine("two"));
    // Arrival order is not assumed. Ids are filed under their session, so each answer below goes
    // to a known client.
    std::map<std::string, std::string> idsBySession;
    for (int count = 0; count < 2; ++count) {
        const auto request = nextArrival(events);
        ASSERT_TRUE(request);
        idsBySession[request->payload.sessionID] = request->correlationID;
    }
    ASSERT_EQ(idsBySession.size(), 2u);
    EXPECT_NE(idsBySession["one"], idsBySession["two"]);
    // Answering "two" while "one" still waits shows that replies are matched by id and not by
    // arrival order.
    EXPECT_TRUE(server.respond(idsBySession["two"], HookDecision::deny("second")));
    EXPECT_EQ(readUntilClosed(second), "{\"behavior\":\"deny\",\"message\":\"second\"}\n");
    EXPECT_TRUE(server.respond(idsBySession["one"], HookDecision::allow()));
    EXPECT_EQ(readUntilClosed(first), "{\"behavior\":\"allow\"}\n");
}

TEST_F(DecisionServerTest, BytesAfterTheLineAreNeitherARequestNorAHangUp) {
    auto events = server.start();
    // One write carries a full line, its line feed and another complete payload. Only the first
    // line may become a request, as a connection carries just one.
    auto client = sendRequest(path, payloadLine("chatty") + "\n" + payloadLine("second-request"));
    client.writeAll("more bytes", patience);
    const auto request = nextArrival(events);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->payload.sessionID, "chatty");
    // roundTrip expects its own session next, so neither "second-request" nor an abandoned event
    // for "chatty" may have been queued.
    roundTrip(events, "next");
    EXPECT_TRUE(server.respond(request->correlationID, HookDecision::defer()));
    EXPECT_EQ(readUntilClosed(client), "{\"behavior\":\"defer\"}\n");
}

TEST_F(DecisionServerTest, StopClosesParkedRelaysWithoutEventsAndRemovesTheSocket) {
    auto events = server.start();
    auto parked = sendRequest(path, payloadLine("parked"));
    const auto request = nextArrival(events);
    ASSERT_TRUE(request);
    server.stop();
    // Closed with no bytes: a stop does not make up a decision for a waiting relay.
    EXPECT_EQ(readUntilClosed(parked), "");
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(nextEvent(events), std::nullopt) << "the stream finishes without an abandoned event";
    // The id is forgotten along with the connection, so an answer arriving after the stop is
    // turned down.
    EXPECT_FALSE(server.respond(request->correlationID, HookDecision::allow()));
    // A second stop must be harmless, and it must not keep the same server from starting again
    // below.
    server.stop();

    // Each start() returns a new stream; `events` from the first run has already finished.
    auto again = server.start();
    roundTrip(again, "restarted");
}

TEST_F(DecisionServerTest, RebindsWhenTheSocketFileIsRemovedAndKeepsParkedRelays) {
    auto events = server.start();
    auto parked = sendRequest(path, payloadLine("parked"));
    const auto request = nextArrival(events);
    ASSERT_TRUE(request);

    // The identity tells the file this server bound from another one at the same path, so it can
    // show whether a rebind took place.
    const auto before = server.boundFileIdentity();
    server.rebindIfNeeded();
    EXPECT_EQ(server.boundFileIdentity(), before) << "an unchanged socket is left alone";

    // Removes only the name. The parked connection is already established and does not need the
    // file.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // Confirms that new clients really are cut off before the rebind, so the round trip after it
    // proves the recovery.
    EXPECT_THROW(sys::UnixSocket::connect(path, patience), sys::NoListenerError);
    // Holding the old file's inode open keeps the new socket from reusing its number.
    server.rebindIfNeeded();
    ASSERT_TRUE(S_ISSOCK(modeOf(path)));
    EXPECT_NE(server.boundFileIdentity(), before);
    roundTrip(events, "after-rebind");

    // The id handed out before the rebind still works: replacing the listener leaves accepted
    // connections and their pending requests alone.
    EXPECT_TRUE(server.respond(request->correlationID, HookDecision::allow()));
    EXPECT_EQ(readUntilClosed(parked), "{\"behavior\":\"allow\"}\n");
}

// The socket's own permissions keep other users out; this opens the socket file (and its folder
// for search) to show that the server itself refuses a peer running as someone else, before
// reading a byte. The client enters the folder while still root, so nothing above it matters.
TEST_F(DecisionServerTest, RefusesAPeerOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    CapturedLog log;
    auto events = server.start();
    const std::string folder = directory.path("run");
    // 0711 lets others pass through the folder, and 0666 on the socket gives them the write
    // permission that connecting needs on Linux. Both follow start(), which sets the private
    // modes.
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A bare file name is enough because the child changes into the folder first, and it fits
    // sun_path however long the temporary path is.
    std::strcpy(address.sun_path, "decision.sock");
    // Built before the fork, because allocating memory in the child would not be
    // async-signal-safe.
    const std::string line = payloadLine("intruder") + "\n";
    // Used as group and as user. The child must set the group first, since after giving up root
    // through setuid it may no longer change it.
    constexpr uid_t nobody = 65534;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls from here on. Exit 0: closed unanswered; 1: could not try; 2: answered
        // or kept waiting.
        if (::chdir(folder.c_str()) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(1);
        // Without a receive time limit a server that kept the connection open would hang the
        // child. With it, recv fails with another error than ECONNRESET and the child exits with
        // 2.
        const timeval wait{patience.count(), 0};
        (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        char byte;
        // 0 means that the server closed without a reply, while a received byte means that it
        // answered and leads to exit code 2.
        const ssize_t got = ::recv(fd, &byte, 1, 0);
        // Closed with our line unread, the connection may also end in a reset.
        ::_exit(got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked first because WEXITSTATUS has a meaning only for a child that exited by itself, not
    // for one ended by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The first arrival must be "owner", so the refused client's line was not reported, and the
    // server still takes its own user's requests.
    const auto request = roundTrip(events, "owner");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(lines[0].message.rfind("Refused a decision socket connection from user 65534", 0), 0u)
        << lines[0].message;
}

}  // namespace
}  // namespace glim::hooks
