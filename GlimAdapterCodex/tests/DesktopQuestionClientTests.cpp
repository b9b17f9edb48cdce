/*
 * Runs DesktopQuestionClient against scripted socket servers in temporary folders and compares
 * each outcome with an exact sentence or value. A FramedServer hands a connection to a handler,
 * which reads the client's request and writes an answer, a malformed frame or nothing. Results
 * come back through ioMessage, which turns a thrown IO error into its text, so success and failure
 * are compared as plain strings. The tests go from socket permissions and framing through
 * handshake, deadline and cancellation to replies by way of the owning client or an editor bridge.
 * Variables filled by a handler are read after the block holding its server has closed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "GlimAdapterCodex/Questions/DesktopQuestionClient.hpp"
#include "GlimAdapterCodex/tests/CodexFixtures.hpp"
#include "GlimAdapterCodex/tests/FramedServer.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

using namespace testing;
using glim::testing::TemporaryDirectory;

// Expected both when the owner field has the wrong type and when it is an empty string.
const std::string ownerMessage = "Codex did not identify the question's owning client";

// Turns the outcome of a call into one comparable string. An IO error gives its bare message,
// another AdapterError its description behind a prefix, and a normal return gives "no error",
// which discover tests for. An exception of an unrelated type passes through to the test.
std::string ioMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const AdapterError& error) {
        if (const auto* io = std::get_if<AdapterError::IO>(&error.errorCase())) return io->message;
        return "not an io error: " + error.description();
    }
    return "no error";
}

// One test's private folder and hand-driven clock. The clock starts at fixtureNow and is moved by
// calling advance on it, so a deadline can be reached without waiting for it.
struct Desktop {
    TemporaryDirectory folder{"codexq"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(fixtureNow);

    // The client shares this clock, so advancing it from a server's handler also moves the time
    // that the client sees.
    DesktopQuestionClient client(const std::string& path,
                                 std::chrono::nanoseconds timeout = std::chrono::seconds(5)) {
        return DesktopQuestionClient(path, timeout, clock);
    }

    // The owner found for a thread through the socket, or the failure's sentence.
    std::string discover(const std::string& path, bool initialise = false,
                         std::chrono::nanoseconds timeout = std::chrono::seconds(5)) {
        std::string owner;
        // The action's return value is carried out by reference, because ioMessage reports nothing
        // but the error text. The empty braces at the end of perform are a stop token that can
        // never be triggered.
        const std::string failure = ioMessage([&] {
            owner = client(path, timeout)
                        .perform(initialise,
                                 [](DesktopConnection& connection) {
                                     return DesktopQuestionClient::discoverOwner(connection, "thread-1");
                                 },
                                 {});
        });
        // The "owner " prefix keeps an identifier apart from a failure sentence: client-7 becomes
        // "owner client-7", and an empty owner wrongly accepted would show as "owner " with
        // nothing after it.
        return failure == "no error" ? "owner " + owner : failure;
    }
};

// A desktop application that names client-7 as the owner of every thread.
void answersDiscovery(FramedPeer& peer) {
    // Reads one request and answers it, so it suits a conversation without the initialize
    // handshake.
    const nlohmann::json request = peer.read();
    peer.write(FramedPeer::success(request, {{"handledByClientId", "client-7"}}));
}

// The folder is judged by who can write to it, not by who can read it. Of the modes below, 0755
// has no write bit for group or others and passes; 0775 has the group's bit (020) and 0703 the
// others' bit (002), and each of them is enough for a refusal.
TEST(DesktopQuestionClientTests, OnlyASocketPrivateToTheUserIsUsed) {
    const std::string refused = "Codex client socket is unavailable or is not private to this user";
    struct Case {
        mode_t folderMode;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{
             {0700, "owner client-7"}, {0755, "owner client-7"}, {0775, refused}, {0703, refused}}) {
        Desktop desktop;
        // The server binds its socket before the mode changes, so a refusal comes from the
        // permissions and not from a missing socket.
        FramedServer server(desktop.folder.path("ipc.sock"), answersDiscovery);
        ASSERT_EQ(::chmod(desktop.folder.path().c_str(), c.folderMode), 0);
        EXPECT_EQ(desktop.discover(server.path()), c.expected) << std::oct << c.folderMode;
        ::chmod(desktop.folder.path().c_str(), 0700);
        // The right sentence is not enough: the refusal has to come before connecting, so the
        // server must have seen no connection.
        if (c.expected == refused) {
            EXPECT_EQ(server.connectionCount(), 0u);
        }
    }
    Desktop desktop;
    // A path that does not exist gets the same sentence as one with the wrong permissions.
    EXPECT_EQ(desktop.discover(desktop.folder.path("missing.sock")), refused);
    const std::string file = desktop.folder.write("plain.sock", "not a socket");
    EXPECT_EQ(desktop.discover(file), refused);
    // Following the link ends at a regular file, so being reached through a link does not excuse
    // the target from having to be a socket.
    std::filesystem::create_symlink(file, desktop.folder.path("link.sock"));
    EXPECT_EQ(desktop.discover(desktop.folder.path("link.sock")), refused);
}

// Codex's app server publishes its control socket as an absolute link in a private folder of
// CODEX_HOME to the socket it binds in a private folder of its own (0700, the socket 0600).
TEST(DesktopQuestionClientTests, ALinkIsFollowedToAPrivateSocketOfThisUser) {
    // Shared by every refused case, so the case name in the trace is what tells them apart.
    const std::string refused = "Codex client socket is unavailable or is not private to this user";
    namespace fs = std::filesystem;
    // An owner id that differs from root's, which is the user running the cases that need it.
    constexpr uid_t nobody = 65534;
    struct Case {
        std::string name;
        // Changes the finished, acceptable layout in one respect. It gets the path of the link and
        // that of the bound socket, and runs just before the client looks at them.
        std::function<void(const std::string& link, const std::string& target)> spoil;
        // Both flags default to false, so a case that names neither expects a refusal and runs as
        // an ordinary user.
        bool accepted = false;
        bool asRoot = false;
    };
    // ASSERT_EQ returns from this lambda alone. A failing chmod is recorded as a fatal failure,
    // but the test body goes on with the next statement.
    const auto mode = [](const std::string& path, mode_t bits) { ASSERT_EQ(::chmod(path.c_str(), bits), 0); };
    const std::vector<Case> cases = {
        {"as Codex makes it", [](const std::string&, const std::string&) {}, true},
        {"a relative link",
         [](const std::string& link, const std::string& target) {
             // Creating a symlink fails when the name is already taken, so the existing link has
             // to go first. The other cases that replace the link do the same.
             fs::remove(link);
             // A relative link is resolved from the folder that holds it, so the path is computed
             // from the link's parent. Here it climbs two levels, out of codex/app-server-control,
             // before entering codex-daemon.
             fs::create_symlink(fs::relative(target, fs::path(link).parent_path()), link);
         },
         true},
        {"a link to a link to the socket",
         [](const std::string& link, const std::string& target) {
             fs::remove(link);
             // The alias lies beside the socket in the private folder, which makes two hops: link,
             // alias, socket. Following one level of link would stop at the alias.
             fs::create_symlink(target, target + ".alias");
             fs::create_symlink(target + ".alias", link);
         },
         true},
        {"the target's folder writable by others",
         [&](const std::string&, const std::string& target) { mode(fs::path(target).parent_path(), 0777); }},
        {"the target's folder sticky and writable by all",
         [&](const std::string&, const std::string& target) { mode(fs::path(target).parent_path(), 01777); }},
        {"the target's folder writable by its group",
         [&](const std::string&, const std::string& target) { mode(fs::path(target).parent_path(), 0770); }},
        {"the link's folder writable by others",
         [&](const std::string& link, const std::string&) { mode(fs::path(link).parent_path(), 0777); }},
        {"a link to a regular file",
         [](const std::string& link, const std::string& target) {
             // The temporary stream is closed at the end of this statement, so the file exists by
             // the time the link to it is made.
             std::ofstream(target + ".file") << "not a socket";
             fs::remove(link);
             fs::create_symlink(target + ".file", link);
         }},
        {"a link to a folder",
         [](const std::string& link, const std::string& target) {
             fs::remove(link);
             // The link resolves to the private folder itself, whose owner and mode are
             // acceptable; what it lacks is being a socket.
             fs::create_symlink(fs::path(target).parent_path(), link);
         }},
        {"a dangling link", [](const std::string&, const std::string& target) { fs::remove(target); }},
        {"a link in a loop",
         [](const std::string& link, const std::string&) {
             fs::remove(link);
             // A link that names itself can never be resolved, so the lookup has to end in the
             // usual refusal and not in an endless walk or another kind of error.
             fs::create_symlink(link, link);
         }},
        {"a target of another user",
         [](const std::string&, const std::string& target) {
             // lchown changes the named entry itself and does not follow a link. For the socket
             // that makes no difference, but the case that gives away the link relies on it: chown
             // would change the socket behind the link.
             ASSERT_EQ(::lchown(target.c_str(), nobody, nobody), 0);
         },
         false, true},
        {"a target's folder of another user",
         [](const std::string&, const std::string& target) {
             // The socket still belongs to this user here. The owner of its folder could replace
             // it, so the folder's owner counts as well.
             ASSERT_EQ(::lchown(fs::path(target).parent_path().c_str(), nobody, nobody), 0);
         },
         false, true},
        {"a link of another user",
         [](const std::string& link, const std::string&) {
             // The target and both folders stay as they were, so this case fails on the owner of
             // the link alone.
             ASSERT_EQ(::lchown(link.c_str(), nobody, nobody), 0);
         },
         false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Without root these cases are passed over silently: the test still succeeds, but
        // ownership by another user has not been exercised.
        if (test.asRoot && ::geteuid() != 0) continue;  // giving a file to another user takes root
        Desktop desktop;
        const std::string control = desktop.folder.path("codex/app-server-control");
        const std::string daemon = desktop.folder.path("codex-daemon");
        fs::create_directories(control);
        fs::create_directories(daemon);
        // The modes are set explicitly because create_directories leaves them to the umask, and
        // under a loose umask even the unspoiled layout would be refused.
        mode(control, 0700);
        mode(daemon, 0700);
        FramedServer server(daemon + "/bd5ee4e12a777220db6a3c070e625302", answersDiscovery);
        mode(server.path(), 0600);
        const std::string link = control + "/app-server-control.sock";
        // The link holds the socket's full path, as the unspoiled case expects it. Spoiling comes
        // afterwards because it edits or replaces this very link.
        fs::create_symlink(server.path(), link);
        test.spoil(link, server.path());
        EXPECT_EQ(desktop.discover(link), test.accepted ? "owner client-7" : refused);
        // A refused layout must be recognised from the file system alone, before any connection is
        // made.
        if (!test.accepted) {
            EXPECT_EQ(server.connectionCount(), 0u);
        }
    }
}

// With its terminating zero a path of 103 bytes takes 104. Linux has 108 bytes for a socket
// address path, so the server there can bind the 104-byte name too, and the refusal is the
// client's own limit.
TEST(DesktopQuestionClientTests, ASocketPathFitsInOneHundredAndThreeBytes) {
    Desktop desktop;
    const auto named = [&](std::size_t length) {
        // Pads the file name until the whole path has the wanted length. With a folder path of 20
        // bytes and a length of 103, one byte goes to the slash and five to ".sock", which leaves
        // 77 letters. The arithmetic is unsigned, so the folder path must be short enough not to
        // take it below zero.
        const std::size_t stem = length - desktop.folder.path().size() - 1 - std::string(".sock").size();
        return desktop.folder.path(std::string(stem, 'q') + ".sock");
    };
    FramedServer fits(named(103), answersDiscovery);
    FramedServer tooLong(named(104), answersDiscovery);
    // Checks the padding itself; if it were off by one, the two expectations below would no longer
    // sit on either side of the limit.
    ASSERT_EQ(fits.path().size(), 103u);
    EXPECT_EQ(desktop.discover(fits.path()), "owner client-7");
    EXPECT_EQ(desktop.discover(tooLong.path()), "Codex client socket path is too long");
    EXPECT_EQ(tooLong.connectionCount(), 0u);
}

TEST(DesktopQuestionClientTests, AStaleSocketCannotBeConnected) {
    // The inner block creates and destroys a server, which leaves its socket file behind with
    // nobody listening.
    Desktop desktop;
    { FramedServer gone(desktop.folder.path("ipc.sock"), answersDiscovery); }
    // The sentence differs from the refusal for a missing path: the file still passes the
    // permission checks, and the failure comes from connecting.
    EXPECT_EQ(desktop.discover(desktop.folder.path("ipc.sock")), "Cannot connect to Codex client");
}

// What the peer sends after reading the request, and what the client makes of it.
struct HostileCase {
    std::string name;
    // Gets the parsed request as well as the peer, so that an answer can repeat the request's
    // identifier and be taken as meant for it.
    std::function<void(FramedPeer&, const nlohmann::json&)> reply;
    std::string expected;
};

// Each case breaks one layer: the length header, the JSON text, the message's fields or the
// connection itself. The expected sentence shows which layer noticed.
TEST(DesktopQuestionClientTests, HostileFramesFailWithTheirSentence) {
    const std::string frameSize = "Invalid Codex client frame size";
    const std::string invalid = "Invalid Codex client response";
    const std::string closed = "Codex client connection closed";
    // Sends the bytes exactly as given, so a case can have a false or incomplete header. The inner
    // lambda copies them because it outlives this call's parameter.
    const auto raw = [](std::string bytes) {
        return [bytes](FramedPeer& peer, const nlohmann::json&) { peer.writeRaw(bytes); };
    };
    // Sends the text as a proper frame, so that the failure comes from its content and not from
    // its length.
    const auto body = [](std::string text) {
        return [text](FramedPeer& peer, const nlohmann::json&) { peer.writeFrame(text); };
    };
    // Builds a well-formed message with the given fields, for the cases where the client must
    // reject what the fields say.
    const auto answer = [](nlohmann::json fields) {
        return [fields](FramedPeer& peer, const nlohmann::json& request) {
            // The captured fields are constant inside this lambda, so a copy is needed to add the
            // identifier. Without the request's own identifier the message would be skipped as
            // foreign and its fields never judged.
            nlohmann::json message = fields;
            if (!message.contains("requestId")) message["requestId"] = request.at("requestId");
            peer.write(message);
        };
    };
    // The limit is 16,777,216 bytes, so a header of 16,777,217 is refused on its own, with no body
    // sent. The header cut short needs its explicit size of 2, since a plain literal would end at
    // the zero byte. An error that is not a string, such as 42, is replaced by "invalid response".
    const std::vector<HostileCase> cases{
        {"empty frame", raw(FramedPeer::header(0)), frameSize},
        {"one byte over the limit", raw(FramedPeer::header(16'777'217)), frameSize},
        {"largest length", raw(FramedPeer::header(0xffffffff)), frameSize},
        {"header cut short", raw(std::string("\x05\x00", 2)), closed},
        {"body cut short", raw(FramedPeer::header(40) + "{\"type\":"), closed},
        {"truncated JSON", body("{\"type\":\"response\""), invalid},
        {"not JSON", body("\xff\xfe garbage"), invalid},
        {"an array", body("[1,2,3]"), invalid},
        {"a string", body("\"response\""), invalid},
        {"nested too deep", body(std::string(100000, '[')), invalid},
        {"failure with a reason",
         answer({{"type", "response"}, {"resultType", "failure"}, {"error", "busy"}}),
         "Codex could not accept this request: busy"},
        {"failure without a reason", answer({{"type", "response"}, {"resultType", "failure"}, {"error", 42}}),
         "Codex could not accept this request: invalid response"},
        {"success for another method",
         answer({{"type", "response"},
                 {"resultType", "success"},
                 {"method", "initialize"},
                 {"handledByClientId", "c"}}),
         "Codex could not accept this request: invalid response"},
        {"owner of the wrong type",
         answer({{"type", "response"},
                 {"resultType", "success"},
                 {"method", "thread-owner-discovery"},
                 {"handledByClientId", 7}}),
         ownerMessage},
        {"empty owner",
         answer({{"type", "response"},
                 {"resultType", "success"},
                 {"method", "thread-owner-discovery"},
                 {"handledByClientId", ""}}),
         ownerMessage},
        {"only messages of other kinds, then the end",
         [](FramedPeer& peer, const nlohmann::json& request) {
             // Each of these four misses in another way: a type that is no string, a numeric
             // identifier, a message of another type, and a foreign identifier. The client must
             // skip them without failing, so what it finally reports is the end of the connection.
             peer.write({{"type", 5}, {"requestId", request.at("requestId")}});
             peer.write({{"type", "response"}, {"requestId", 5}});
             peer.write({{"type", "client-discovery-request"}, {"requestId", nullptr}});
             peer.write({{"type", "response"}, {"requestId", "FOREIGN"}, {"resultType", "success"}});
         },
         closed},
    };
    for (const HostileCase& c : cases) {
        Desktop desktop;
        std::string result;
        {
            // The handler refers to the case and the server lives in this inner block, so the
            // server is gone before the loop moves on to the next case.
            FramedServer server(desktop.folder.path("ipc.sock"),
                                [&](FramedPeer& peer) { c.reply(peer, peer.read()); });
            result = desktop.discover(server.path());
        }
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

TEST(DesktopQuestionClientTests, AFrameOfTheLargestSizeIsRead) {
    Desktop desktop;
    FramedServer server(desktop.folder.path("ipc.sock"), [](FramedPeer& peer) {
        std::string text = FramedPeer::success(peer.read(), {{"handledByClientId", "client-7"}}).dump();
        // JSON allows spaces after the value, so padding brings the frame to exactly the limit
        // without changing its meaning. One byte more is the refused case of the table above.
        text.resize(16'777'216, ' ');
        peer.writeFrame(text);
    });
    EXPECT_EQ(desktop.discover(server.path()), "owner client-7");
}

// The peer plays a fixed script: handshake, request, a question of its own, then noise, then the
// real answer. A client that stopped at the first incoming message, or matched answers by method
// alone, would return the wrong owner or none.
TEST(DesktopQuestionClientTests, ADiscoveryRequestIsDeclinedWhileTheRequestIsOutstanding) {
    Desktop desktop;
    nlohmann::json initialize;
    nlohmann::json request;
    nlohmann::json declined;
    {
        FramedServer server(desktop.folder.path("ipc.sock"), [&](FramedPeer& peer) {
            initialize = peer.read();
            // The identifier given here must come back as the sourceClientId of the next request.
            peer.write(FramedPeer::success(initialize, {{"result", {{"clientId", "glim-3"}}}}));
            request = peer.read();
            peer.write(
                {{"type", "client-discovery-request"}, {"requestId", "D-1"}, {"request", {{"method", "x"}}}});
            // Blocks until the client declines, so the client has to answer in the middle of its
            // own wait. If it put that off until its answer came, both sides would be waiting for
            // each other.
            declined = peer.read();
            peer.write({{"type", "broadcast"}, {"method", "thread-stream-state-changed"}});
            // Same method and a valid owner, but another request's identifier. If it were
            // accepted, the result would be client-other.
            peer.write(FramedPeer::success({{"requestId", "FOREIGN"}, {"method", request.at("method")}},
                                           {{"handledByClientId", "client-other"}}));
            peer.write(FramedPeer::success(request, {{"handledByClientId", "client-7"}}));
        });
        EXPECT_EQ(desktop.discover(server.path(), true), "owner client-7");
    }
    // The server's block has ended, so its handler no longer writes the three messages examined
    // from here on.
    EXPECT_EQ(initialize.at("method"), "initialize");
    EXPECT_EQ(initialize.at("version"), 0);
    // Stands in the source field until the handshake has supplied an identifier.
    EXPECT_EQ(initialize.at("sourceClientId"), "initializing-client");
    EXPECT_EQ(initialize.at("params"), (nlohmann::json{{"clientType", "glim"}}));
    EXPECT_FALSE(initialize.contains("targetClientId"));
    EXPECT_EQ(request.at("type"), "request");
    EXPECT_EQ(request.at("sourceClientId"), "glim-3");
    EXPECT_EQ(request.at("version"), 1);
    EXPECT_EQ(request.at("params"), (nlohmann::json{{"hostId", "local"}, {"conversationId", "thread-1"}}));
    // The manual clock has not moved, so the whole five seconds are still left and are announced
    // as 5000.
    EXPECT_EQ(request.at("timeoutMs"), 5000);
    EXPECT_TRUE(UUID::parse(request.at("requestId").get<std::string>()).has_value());
    // Each request needs an identifier of its own, or the answer to the handshake could be taken
    // for the answer to the request.
    EXPECT_NE(request.at("requestId"), initialize.at("requestId"));
    // Compares the whole message, so an additional field in the decline would fail the test as
    // well.
    EXPECT_EQ(declined, (nlohmann::json{{"type", "client-discovery-response"},
                                        {"requestId", "D-1"},
                                        {"response", {{"canHandle", false}}}}));
}

TEST(DesktopQuestionClientTests, AHandshakeWithoutAClientIdentifierFails) {
    // An empty identifier, one of the wrong type, and a result that is no object at all. The last
    // must give the same sentence and not an exception from the JSON library.
    for (const nlohmann::json& result :
         {nlohmann::json{{"clientId", ""}}, nlohmann::json{{"clientId", 3}}, nlohmann::json("glim-3")}) {
        Desktop desktop;
        FramedServer server(desktop.folder.path("ipc.sock"), [&](FramedPeer& peer) {
            peer.write(FramedPeer::success(peer.read(), {{"result", result}}));
        });
        EXPECT_EQ(desktop.discover(server.path(), true), "Codex client handshake failed") << result;
    }
}

// The deadline is set once for the conversation and is not renewed by incoming messages. The two
// halves expect different sentences: in the first the time is gone when something has to be
// written, in the second it runs out while waiting for an answer.
TEST(DesktopQuestionClientTests, TheDeadlineCoversTheWholeConversation) {
    Desktop desktop;
    nlohmann::json request;
    {
        // The time passes while the peer holds the request; the decline it then needs is never written.
        std::size_t framesAfterRequest = 0;
        FramedServer server(desktop.folder.path("ipc.sock"), [&](FramedPeer& peer) {
            peer.read();
            // Advances by exactly the client's timeout, so nothing is left. It has to happen
            // before the next write, or the client might handle that message with time remaining.
            desktop.clock->advance(std::chrono::seconds(5));
            peer.write({{"type", "client-discovery-request"}, {"requestId", "D-1"}});
            // If the client did write its decline, this read would return and the counter would
            // become 1. Otherwise the closing connection ends the handler here.
            peer.read();
            ++framesAfterRequest;
        });
        EXPECT_EQ(desktop.discover(server.path()),
                  "Codex client timed out; check Codex before retrying an answer");
        EXPECT_EQ(framesAfterRequest, 0u);
    }
    {
        // Less than a millisecond left still announces one.
        FramedServer server(desktop.folder.path("short.sock"), [&](FramedPeer& peer) {
            request = peer.read();
            // Holds the connection open without answering. If the handler returned instead, the
            // client would report a closed connection and not a timeout.
            peer.read();
        });
        EXPECT_EQ(desktop.discover(server.path(), false, std::chrono::microseconds(500)),
                  "Codex client did not respond in time");
    }
    // The timeout of 500 microseconds is half a millisecond, which cut down to whole milliseconds
    // would be 0; the announced value must not fall below 1.
    EXPECT_EQ(request.at("timeoutMs"), 1);
}

// Runs on the system clock, unlike the tests built on Desktop, so the client has to end a real
// wait by itself.
TEST(DesktopQuestionClientTests, APeerThatNeverAnswersIsGivenUpOnTime) {
    TemporaryDirectory folder("codexq");
    FramedServer server(folder.path("ipc.sock"), [](FramedPeer& peer) {
        peer.read();
        // Waits for a second request that is not sent, which keeps the connection open and silent
        // until the client gives up.
        peer.read();
    });
    const DesktopQuestionClient client(server.path(), std::chrono::milliseconds(200), Clock::system());
    EXPECT_EQ(
        ioMessage([&] {
            client.perform(
                false,
                [](DesktopConnection& c) { return DesktopQuestionClient::discoverOwner(c, "thread-1"); }, {});
        }),
        "Codex client did not respond in time");
}

TEST(DesktopQuestionClientTests, ACancelledCallerNeverConnects) {
    Desktop desktop;
    FramedServer server(desktop.folder.path("ipc.sock"), answersDiscovery);
    std::stop_source stop;
    // Stopping before perform is called means that the token is already triggered on entry, so the
    // client must look at it before it opens the connection.
    stop.request_stop();
    // Cancellation arrives as an exception type of its own and not as an IO sentence, which is why
    // ioMessage is not used here.
    EXPECT_THROW(desktop.client(server.path())
                     .perform(
                         false, [](DesktopConnection&) { return 0; }, stop.get_token()),
                 CancellationError);
    EXPECT_EQ(server.connectionCount(), 0u);
}

// Each identifier is itself JSON text, an array whose last element is an index; 0 and 2 leave a
// gap, so the indices cannot be mistaken for positions in this list. The slash and the inner
// quotes are there to exercise escaping.
const std::vector<DesktopQuestionReply> twoReplies{
    {R"(["request_user_input_async","call_1",0])", "Which path?", "src/main"},
    {R"(["request_user_input_async","call_1",2])", "Why?", "Because \"it\" is"}};

TEST(DesktopQuestionClientTests, RepliesAreWrappedAsTheDesktopApplicationWritesThem) {
    // Compares exact text, not parsed JSON, so key order and escaping count. The slash has to
    // appear as \/, a form that nlohmann's dump does not produce by itself, and the identifiers
    // are escaped a second time because they are JSON inside a string.
    EXPECT_EQ(
        replyText(twoReplies),
        "<send_user_message_question_reply>\n"
        R"([{"answer":"src\/main","question":"Which path?","questionItemId":"[\"request_user_input_async\",\"call_1\",0]"},)"
        R"({"answer":"Because \"it\" is","question":"Why?","questionItemId":"[\"request_user_input_async\",\"call_1\",2]"}])"
        "\n</send_user_message_question_reply>");
}

TEST(DesktopQuestionClientTests, AnAnswerIsSteeredIntoTheOwnersThread) {
    struct Case {
        std::string name;
        // The fields merged into the peer's success answer. A confirmation has to name the
        // addressed client and carry a non-empty turnId two levels down, under result and again
        // result.
        nlohmann::json confirmation;
        std::string expected;
    };
    const std::string unconfirmed =
        "Codex returned no answer confirmation; check the question in Codex before retrying";
    // Just the first case meets both conditions. In "no inner result" the turnId is present but
    // one level too high, so it must not be found.
    const std::vector<Case> cases{
        {"confirmed",
         {{"handledByClientId", "client-7"}, {"result", {{"result", {{"turnId", "turn-9"}}}}}},
         "no error"},
        {"another client",
         {{"handledByClientId", "client-8"}, {"result", {{"result", {{"turnId", "turn-9"}}}}}},
         "Codex answered from a different client"},
        {"no turn",
         {{"handledByClientId", "client-7"}, {"result", {{"result", {{"turnId", ""}}}}}},
         unconfirmed},
        {"no inner result",
         {{"handledByClientId", "client-7"}, {"result", {{"turnId", "turn-9"}}}},
         unconfirmed},
    };
    for (const Case& c : cases) {
        Desktop desktop;
        nlohmann::json steer;
        std::string result;
        {
            // The handshake comes first here, because perform is called with true; the second
            // message is the answer to be examined.
            FramedServer server(desktop.folder.path("ipc.sock"), [&](FramedPeer& peer) {
                const nlohmann::json initialize = peer.read();
                peer.write(FramedPeer::success(initialize, {{"result", {{"clientId", "glim-3"}}}}));
                steer = peer.read();
                peer.write(FramedPeer::success(steer, c.confirmation));
            });
            result = ioMessage([&] {
                desktop.client(server.path())
                    .perform(true,
                             [](DesktopConnection& connection) {
                                 // The predicate says that the question is still pending. With
                                 // false, nothing would be written, as the next test checks.
                                 DesktopQuestionClient::replyThroughOwner(
                                     connection, twoReplies, [] { return true; }, "thread-1", "MESSAGE-1",
                                     "client-7");
                             },
                             {});
            });
        }
        EXPECT_EQ(result, c.expected) << c.name;
        const std::string text = replyText(twoReplies);
        // The request is examined in the failing cases too: the answer has already been sent when
        // its confirmation is rejected, so a blind retry could send it twice.
        EXPECT_EQ(steer.at("method"), "thread-follower-steer-turn");
        EXPECT_EQ(steer.at("targetClientId"), "client-7");
        // The wrapped reply text appears twice, as the input and as the prompt in restoreMessage,
        // and both must be identical. Comparing the whole object also catches added or missing
        // fields.
        EXPECT_EQ(
            steer.at("params"),
            (nlohmann::json{
                {"conversationId", "thread-1"},
                {"input", {{{"type", "text"}, {"text", text}, {"text_elements", nlohmann::json::array()}}}},
                {"clientUserMessageId", "MESSAGE-1"},
                {"attachments", nlohmann::json::array()},
                {"restoreMessage",
                 {{"context",
                   {{"prompt", text},
                    {"turnTrigger", "send_user_message_async_question"},
                    {"addedFiles", nlohmann::json::array()},
                    {"fileAttachments", nlohmann::json::array()},
                    {"imageAttachments", nlohmann::json::array()}}}}}}))
            << c.name;
    }
}

TEST(DesktopQuestionClientTests, AnAnswerNoLongerPendingIsNeverWritten) {
    const std::string gone = "This Codex question is no longer pending";
    Desktop desktop;
    std::vector<std::string> methods;
    {
        FramedServer server(desktop.folder.path("ipc.sock"), [&](FramedPeer& peer) {
            // Answers requests until the connection closes, when read leaves the loop. Recording
            // every method means that an answer written by mistake would show up.
            for (;;) {
                const nlohmann::json request = peer.read();
                methods.push_back(request.at("method").get<std::string>());
                peer.write(FramedPeer::success(request, {{"result", {{"clientId", "glim-3"}}}}));
            }
        });
        // One client makes two separate conversations, the first with a handshake and the second
        // without, so the two ways of replying are tested against the same record.
        const DesktopQuestionClient client = desktop.client(server.path());
        EXPECT_EQ(ioMessage([&] {
                      client.perform(true,
                                     [](DesktopConnection& connection) {
                                         DesktopQuestionClient::replyThroughOwner(
                                             connection, twoReplies, [] { return false; }, "thread-1",
                                             "MESSAGE-1", "client-7");
                                     },
                                     {});
                  }),
                  gone);
        EXPECT_EQ(ioMessage([&] {
                      client.perform(false,
                                     [](DesktopConnection& connection) {
                                         DesktopQuestionClient::replyInEditor(
                                             connection, [] { return false; }, "thread-1", "call_1",
                                             EditorOwner{"/s", "turn-1"}, "MESSAGE-1", twoReplies);
                                     },
                                     {});
                  }),
                  gone);
    }
    // The single handshake of the first conversation is all that was sent. Neither reply reached
    // the socket, although both connections were open.
    EXPECT_EQ(methods, std::vector<std::string>{"initialize"});
}

// Confirmation needs both the state "accepted" and the turn that was addressed. Right state with
// turn-2, or right turn with "rejected", leaves the answer unconfirmed, and so does a result that
// is a bare string.
TEST(DesktopQuestionClientTests, AnEditorConfirmsTheAnswerForTheOwnersTurn) {
    const std::string unconfirmed = "Check the question in VS Code. Codex did not confirm the answer.";
    struct Case {
        nlohmann::json result;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{{{{"state", "accepted"}, {"turnId", "turn-1"}}, "no error"},
                                           {{{"state", "accepted"}, {"turnId", "turn-2"}}, unconfirmed},
                                           {{{"state", "rejected"}, {"turnId", "turn-1"}}, unconfirmed},
                                           {"accepted", unconfirmed}}) {
        Desktop desktop;
        nlohmann::json request;
        std::string result;
        {
            FramedServer server(desktop.folder.path("bridge.sock"), [&](FramedPeer& peer) {
                request = peer.read();
                peer.write(FramedPeer::success(request, {{"result", c.result}}));
            });
            result = ioMessage([&] {
                desktop.client(server.path())
                    .perform(false,
                             [&](DesktopConnection& connection) {
                                 DesktopQuestionClient::replyInEditor(
                                     connection, [] { return true; }, "thread-1", "call_1",
                                     EditorOwner{server.path(), "turn-1"}, "MESSAGE-1", twoReplies);
                             },
                             {});
            });
        }
        EXPECT_EQ(result, c.expected) << c.result;
        EXPECT_EQ(request.at("method"), "glim/answer");
        // A bridge conversation has no handshake, since perform gets false, so the source field
        // keeps its initial value.
        EXPECT_EQ(request.at("sourceClientId"), "initializing-client");
        // The replies keep their order and carry the plain question and answer, without the
        // wrapping that is used for the owner's thread.
        EXPECT_EQ(request.at("params"), (nlohmann::json{{"threadId", "thread-1"},
                                                        {"callId", "call_1"},
                                                        {"turnId", "turn-1"},
                                                        {"messageId", "MESSAGE-1"},
                                                        {"replies",
                                                         {{{"questionItemId", twoReplies[0].questionItemId},
                                                           {"question", "Which path?"},
                                                           {"answer", "src/main"}},
                                                          {{"questionItemId", twoReplies[1].questionItemId},
                                                           {"question", "Why?"},
                                                           {"answer", "Because \"it\" is"}}}}}));
    }
}

// A bridge that reports the same result for every question.
FramedServer::Handler bridgeSaying(nlohmann::json result) {
    // The result is copied into the handler, which is called after this function has returned.
    return [result](FramedPeer& peer) {
        const nlohmann::json request = peer.read();
        // An unexpected request gets no answer and the connection ends. The lookup then cannot
        // learn a state or turn from this bridge, so a wrong request fails the cases that expect
        // Pending or Answered.
        if (request.at("method") != "glim/question" ||
            request.at("params") != nlohmann::json{{"threadId", "thread-1"}, {"callId", "call_1"}})
            return;
        peer.write(FramedPeer::success(request, {{"result", result}}));
    };
}

// An absent bridge adds nothing, so one claim beside it still decides the result. Two claims
// contradict each other and give Unavailable, as does a claim that cannot be read properly.
TEST(DesktopQuestionClientTests, TheEditorLookupCombinesEveryBridge) {
    const nlohmann::json pending{{"state", "pending"}, {"turnId", "turn-1"}, {"indices", {0, 2}}};
    const nlohmann::json absent{{"state", "absent"}};
    const nlohmann::json answered{{"state", "answered"}};
    const EditorLookup unavailable{EditorLookup::Unavailable{}};
    struct Case {
        std::string name;
        std::vector<nlohmann::json> bridges;
        // A Pending result contains the bridge's socket path, which is not known until the
        // temporary folder exists, so the table leaves it out and the loop below builds it.
        std::optional<EditorLookup> expected;  // none: pending in the first bridge
    };
    // The index 18446744073709551616 is 2 to the power of 64, one more than the largest unsigned
    // 64-bit integer. It is parsed from text because no integer literal could hold it, and it must
    // be refused and not rounded or wrapped.
    const std::vector<Case> cases{
        {"no bridge", {}, EditorLookup{EditorLookup::Absent{}}},
        {"pending and absent", {pending, absent}, std::nullopt},
        {"absent only", {absent, absent}, EditorLookup{EditorLookup::Absent{}}},
        {"answered", {answered}, EditorLookup{EditorLookup::Answered{}}},
        {"two pending", {pending, pending}, unavailable},
        {"pending and answered", {pending, answered}, unavailable},
        {"empty indices",
         {{{"state", "pending"}, {"turnId", "turn-1"}, {"indices", nlohmann::json::array()}}},
         unavailable},
        {"empty turn", {{{"state", "pending"}, {"turnId", ""}, {"indices", {0}}}}, unavailable},
        {"negative index", {{{"state", "pending"}, {"turnId", "turn-1"}, {"indices", {-1}}}}, unavailable},
        {"fractional index", {{{"state", "pending"}, {"turnId", "turn-1"}, {"indices", {0.5}}}}, unavailable},
        {"index beyond every integer",
         {nlohmann::json::parse(R"({"state":"pending","turnId":"turn-1","indices":[18446744073709551616]})")},
         unavailable},
        {"indices of the wrong type",
         {{{"state", "pending"}, {"turnId", "turn-1"}, {"indices", "0"}}},
         unavailable},
        {"unknown state", {{{"state", "waiting"}}}, unavailable},
        {"result not an object", {"pending"}, unavailable},
    };
    for (const Case& c : cases) {
        Desktop desktop;
        // Held by pointer, so the servers stay where they are while the vector grows.
        std::vector<std::unique_ptr<FramedServer>> bridges;
        for (std::size_t index = 0; index < c.bridges.size(); ++index)
            bridges.push_back(std::make_unique<FramedServer>(
                desktop.folder.path("b" + std::to_string(index) + ".sock"), bridgeSaying(c.bridges[index])));
        std::vector<std::string> sockets;
        for (const auto& bridge : bridges) sockets.push_back(bridge->path());
        // The first socket is looked up only when the case gives no expected value, and that case
        // has two bridges. The case without bridges has a value, so front is not called on an
        // empty list.
        const EditorLookup expected =
            c.expected ? *c.expected
                       : EditorLookup{EditorLookup::Pending{EditorOwner{sockets.front(), "turn-1"}, {0, 2}}};
        EXPECT_EQ(DesktopQuestionClient::lookupInEditor(sockets, "thread-1", "call_1", desktop.clock, {}),
                  expected)
            << c.name;
    }
}

// A bridge that cannot be reached or breaks the framing is passed over, unlike one that answers
// with an unreadable result, which makes the lookup Unavailable.
TEST(DesktopQuestionClientTests, ABridgeThatFailsDoesNotHoldTheQuestion) {
    Desktop desktop;
    FramedServer pending(desktop.folder.path("live.sock"),
                         bridgeSaying({{"state", "pending"}, {"turnId", "turn-1"}, {"indices", {1}}}));
    FramedServer broken(desktop.folder.path("broken.sock"), [](FramedPeer& peer) {
        peer.read();
        // A length of zero is an invalid frame, so this bridge fails after it has accepted the
        // connection and read the request.
        peer.writeRaw(FramedPeer::header(0));
    });
    { FramedServer gone(desktop.folder.path("stale.sock"), bridgeSaying({})); }
    // The working bridge stands third, after two failures and before another, so a failure must
    // neither end the search nor discard what was found.
    const std::vector<std::string> sockets{desktop.folder.path("stale.sock"), broken.path(), pending.path(),
                                           desktop.folder.path("missing.sock")};
    EXPECT_EQ(DesktopQuestionClient::lookupInEditor(sockets, "thread-1", "call_1", desktop.clock, {}),
              (EditorLookup{EditorLookup::Pending{EditorOwner{pending.path(), "turn-1"}, {1}}}));
}

// The rule is stricter than for the folder of the client socket: 0755 passes there, but here any
// bit for group or others, even the single one in 0701, yields an empty list.
TEST(DesktopQuestionClientTests, BridgeSocketsComeOnlyFromAPrivateFolder) {
    TemporaryDirectory folder("codexq");
    const std::string bridges = folder.path("glim-questions");
    std::filesystem::create_directory(bridges);
    // A plain file is enough, because the listing goes by name and does not ask whether the entry
    // is a socket. The two files below have names that nearly match: one has more after ".sock",
    // the other lacks the dot.
    std::ofstream(bridges + "/a.sock") << "";
    std::ofstream(bridges + "/b.sock.old") << "";
    std::ofstream(bridges + "/sock") << "";
    struct Case {
        mode_t mode;
        std::size_t expected;
    };
    for (const Case& c : std::vector<Case>{{0700, 1}, {0750, 0}, {0755, 0}, {0701, 0}}) {
        ASSERT_EQ(::chmod(bridges.c_str(), c.mode), 0);
        EXPECT_EQ(DesktopQuestionClient::editorSockets(bridges).size(), c.expected) << std::oct << c.mode;
    }
    ::chmod(bridges.c_str(), 0700);
    EXPECT_EQ(DesktopQuestionClient::editorSockets(bridges), std::vector<std::string>{bridges + "/a.sock"});
    // A missing folder gives an empty list and not an error.
    EXPECT_TRUE(DesktopQuestionClient::editorSockets(folder.path("missing")).empty());
    // The folder behind the link is private again at this point, so the empty list is due to the
    // link. A linked socket is followed, but a linked bridge folder is not.
    std::filesystem::create_directory_symlink(bridges, folder.path("linked"));
    EXPECT_TRUE(DesktopQuestionClient::editorSockets(folder.path("linked")).empty());
}

}  // namespace
}  // namespace glim::codex
