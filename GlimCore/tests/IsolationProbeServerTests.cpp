/*
 * Drives the local HTTP server over raw loopback sockets and checks what it answers, records,
 * rejects and verifies. The helpers build request bytes, send them on one connection and collect
 * the answer until the server closes; the tests then read the server's rejection flag and recorded
 * requests. Tables of cases cover single connections and traffic verification, and separate tests
 * cover exact answers, the request limit, verifying again and stopping. Server state builds up
 * across connections, so the table tests make a new server for each case.
 */
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Isolation/IsolationProbeServer.hpp"
#include "GlimCore/Isolation/IsolationReplies.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Net/TcpStream.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace glim {
namespace {

using namespace std::chrono_literals;
using Request = IsolationProbeServer::Request;

// Short enough for stalls to end quickly; the sizes stay as in production.
const IsolationServerLimits quickLimits{100ms, 300ms};

std::uint16_t portOf(const IsolationProbeServer& server) {
    return static_cast<std::uint16_t>(std::stoi(server.url().substr(server.url().rfind(':') + 1)));
}

// Sends the bytes on one connection (closing it first when asked) and returns all the server wrote
// until it closed.
std::string sendRequest(const IsolationProbeServer& server, const std::string& bytes,
                        bool closeAfterSending = false) {
    sys::TcpStream client = sys::TcpStream::connectLoopback(portOf(server));
    // With empty bytes the connection is opened and nothing is sent, which is how the cases of a
    // silent peer are made.
    if (!bytes.empty()) client.sendAll(bytes, 5s);
    // Closes the sending half alone: the server sees the end of the input while the client can
    // still read an answer.
    if (closeAfterSending) client.shutdownWrite();
    std::string answer;
    try {
        // The pieces gather in answer until an outcome other than received. The 10 seconds are far
        // above quickLimits, so a stalled request is ended by the server's limit and not by this
        // one.
        while (client.receiveSome(answer, 65536, 10s) == sys::ReceiveOutcome::received) {
        }
    } catch (const sys::SystemError& error) {
        // A server that closes with our bytes unread resets the connection: it has said all it will.
        EXPECT_EQ(error.code(), ECONNRESET);
    }
    return answer;
}

std::string statusLine(const std::string& answer) {
    // With no line break find gives npos and the whole answer is returned, so a silent server
    // yields the empty status the cases expect.
    return answer.substr(0, answer.find("\r\n"));
}

std::string post(const std::string& target, const std::string& body, const std::string& extraHeaders = "") {
    // Each extra header must bring its own line break, because the blank line that ends the head
    // follows directly. The length counts the body alone, so bytes a caller appends afterwards lie
    // outside the declared request.
    return fmt::format("POST {} HTTP/1.1\r\nhost: 127.0.0.1\r\ncontent-length: {}\r\n{}\r\n{}", target,
                       body.size(), extraHeaders, body);
}

// The request the pinned claude 2.1.328 sends in a tool-free run, shortened to its telling parts.
std::string claudeRequest(
    const std::string& body = R"({"model":"claude-watch-fixture","stream":true,"tools":[]})") {
    return fmt::format(
        "POST /v1/messages?beta=true HTTP/1.1\r\nAccept: application/json\r\nAnthropic-Version: "
        "2023-06-01\r\n"
        "Connection: keep-alive\r\nContent-Type: application/json\r\nHost: 127.0.0.1\r\n"
        "User-Agent: claude-cli/2.1.328 (external, sdk-cli)\r\nX-Api-Key: imitation-api\r\n"
        "Content-Length: {}\r\n\r\n{}",
        body.size(), body);
}

// One connection and the three results it must have. They are independent: a bare HEAD gets a 404
// without counting as rejected, while a broken POST is rejected without getting any answer.
struct TrafficCase {
    const char* name;
    std::string sent;
    bool closeAfterSending;
    std::string status;  // empty when the server sends nothing
    // The flag the server must show after this connection, whether or not it sent a status line.
    bool rejected;
    // Each entry gives the path without its query, the whole authorization value, and whether
    // tools were offered. An empty tools array counts as not offered, while null or an object
    // counts as offered.
    std::vector<Request> recorded;
};

TEST(IsolationProbeServer, WhatEachConnectionGets) {
    // This body is 13 bytes long, which the chunked case below writes as the hexadecimal size d. A
    // change here needs the same change there.
    const std::string objectBody = R"({"model":"m"})";
    // The cases go from silent peers through broken heads, unknown routes and bad bodies to
    // accepted requests. The sizes sit beyond the limits: 17,000 header bytes against 16,384, and
    // a declared 1,048,577 against 1,048,576, one byte too many. A known POST route with a bad
    // length or body is dropped without an answer, whereas an unknown route gets a 404 and is
    // marked as rejected.
    const std::vector<TrafficCase> cases = {
        {"nothing before the peer closes", "", true, "", false, {}},
        {"nothing before the first read times out", "", false, "", false, {}},
        {"a head over 16,384 bytes",
         "POST /v1/messages HTTP/1.1\r\nx: " + std::string(17'000, 'a'),
         false,
         "",
         true,
         {}},
        {"a head that stalls", "POST /v1/messages HTTP/1.1\r\nhost:", false, "", true, {}},
        {"a head the peer cuts short", "POST /v1/messages HTTP/1.1\r\n", true, "", true, {}},
        {"a head that is not UTF-8", "POST /v1/\xff HTTP/1.1\r\n\r\n", false, "", true, {}},
        {"a request line of two pieces", "POST /v1/messages\r\n\r\n", false, "", true, {}},
        {"a request line of four pieces", "POST /v1/messages HTTP/1.1 more\r\n\r\n", false, "", true, {}},
        {"HEAD of the root, a connectivity check",
         "HEAD / HTTP/1.1\r\nhost: x\r\n\r\n",
         false,
         "HTTP/1.1 404 Not Found",
         false,
         {}},
        {"GET declaring a zero length",
         "GET / HTTP/1.1\r\nContent-Length:  0 \r\n\r\n",
         false,
         "HTTP/1.1 404 Not Found",
         false,
         {}},
        {"HEAD declaring a length of 5",
         "HEAD / HTTP/1.1\r\ncontent-length: 5\r\n\r\n",
         false,
         "HTTP/1.1 404 Not Found",
         true,
         {}},
        {"GET with an empty length",
         "GET / HTTP/1.1\r\nContent-Length:\r\n\r\n",
         false,
         "HTTP/1.1 404 Not Found",
         true,
         {}},
        {"GET declaring a transfer encoding",
         "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         false,
         "HTTP/1.1 404 Not Found",
         true,
         {}},
        {"GET with bytes after the head",
         "GET / HTTP/1.1\r\n\r\nextra",
         false,
         "HTTP/1.1 404 Not Found",
         true,
         {}},
        {"POST to an unknown path",
         post("/v1/models", objectBody),
         false,
         "HTTP/1.1 404 Not Found",
         true,
         {}},
        {"POST with a further component after /messages",
         post("/v1/messages/count", objectBody),
         false,
         "HTTP/1.1 404 Not Found",
         true,
         {}},
        {"POST with only a query", post("?", objectBody), false, "HTTP/1.1 404 Not Found", true, {}},
        {"another method",
         "PUT /v1/messages HTTP/1.1\r\ncontent-length: 2\r\n\r\n{}",
         false,
         "HTTP/1.1 404 Not Found",
         true,
         {}},
        {"a header line without a colon",
         post("/v1/messages", objectBody, "no colon here\r\n"),
         false,
         "",
         true,
         {}},
        {"no content length",
         "POST /v1/messages HTTP/1.1\r\nhost: x\r\n\r\n" + objectBody,
         false,
         "",
         true,
         {}},
        {"a chunked body",
         "POST /v1/messages HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nd\r\n" + objectBody +
             "\r\n0\r\n\r\n",
         false,
         "",
         true,
         {}},
        {"a zero length", "POST /v1/messages HTTP/1.1\r\ncontent-length: 0\r\n\r\n", false, "", true, {}},
        {"a negative length",
         "POST /v1/messages HTTP/1.1\r\ncontent-length: -5\r\n\r\n{}",
         false,
         "",
         true,
         {}},
        {"a length that is not a number",
         "POST /v1/messages HTTP/1.1\r\ncontent-length: 1x\r\n\r\n{}",
         false,
         "",
         true,
         {}},
        {"a length over 1 MiB",
         "POST /v1/messages HTTP/1.1\r\ncontent-length: 1048577\r\n\r\n{}",
         false,
         "",
         true,
         {}},
        {"a body that stalls",
         "POST /v1/messages HTTP/1.1\r\ncontent-length: 100\r\n\r\n{\"model\":",
         false,
         "",
         true,
         {}},
        {"a body the peer cuts short",
         "POST /v1/messages HTTP/1.1\r\ncontent-length: 100\r\n\r\n{}",
         true,
         "",
         true,
         {}},
        {"a body that is an array", post("/v1/messages", "[]"), false, "", true, {}},
        {"a body that is not JSON", post("/v1/messages", "{model"), false, "", true, {}},
        {"the real tool-free request",
         claudeRequest(),
         false,
         "HTTP/1.1 200 OK",
         false,
         {{"/v1/messages", std::nullopt, false}}},
        {"bytes after the declared body are ignored",
         post("/v1/messages", objectBody) + "trailing",
         false,
         "HTTP/1.1 200 OK",
         false,
         {{"/v1/messages", std::nullopt, false}}},
        {"a lower-case authorization header",
         post("/v1/chat/completions", objectBody, "AUTHORIZATION:  Bearer k\t\r\n"),
         false,
         "HTTP/1.1 200 OK",
         false,
         {{"/v1/chat/completions", "Bearer k", false}}},
        {"tools offered",
         post("/v1/responses", R"({"tools":[{"name":"Bash"}]})"),
         false,
         "HTTP/1.1 200 OK",
         false,
         {{"/v1/responses", std::nullopt, true}}},
        {"tools null",
         post("/v1/messages", R"({"tools":null})"),
         false,
         "HTTP/1.1 200 OK",
         false,
         {{"/v1/messages", std::nullopt, true}}},
        {"functions as an object",
         post("/v1/messages", R"({"functions":{}})"),
         false,
         "HTTP/1.1 200 OK",
         false,
         {{"/v1/messages", std::nullopt, true}}},
        {"functions empty",
         post("/v1/messages", R"({"functions":[],"tools":[]})"),
         false,
         "HTTP/1.1 200 OK",
         false,
         {{"/v1/messages", std::nullopt, false}}},
    };
    // One directory can serve all the servers here because no case creates the marker file in it.
    testing::TemporaryDirectory directory("glim-server");
    for (const TrafficCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A new server for each case, since one rejection would otherwise show in all the cases
        // after it.
        IsolationProbeServer server(directory.path(), IsolationPurpose::watch, quickLimits);
        const std::string answer = sendRequest(server, test.sent, test.closeAfterSending);
        EXPECT_EQ(statusLine(answer), test.status);
        // Read as soon as the answer has ended, so the server must have set its flag and its
        // records before it closes the connection.
        EXPECT_EQ(server.rejectedTraffic(), test.rejected);
        EXPECT_EQ(server.requests(), test.recorded);
    }
}

TEST(IsolationProbeServer, AnswersDeclareTheirLengthAndCloseTheConnection) {
    testing::TemporaryDirectory directory("glim-server");
    IsolationProbeServer server(directory.path(), IsolationPurpose::watch, quickLimits);
    // The whole answer is compared, so the header order counts as well. Content-Length is stated
    // even though it is 0.
    EXPECT_EQ(
        sendRequest(server, "HEAD / HTTP/1.1\r\n\r\n"),
        "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Type: text/event-stream\r\nContent-Length: "
        "0\r\n\r\n");
    // The HEAD before this was not recorded as a model request, so this one still gets the reply
    // for a first request.
    const std::string answer = sendRequest(server, claudeRequest());
    // The 4 steps over the blank line's bytes. Were it absent, npos + 4 would wrap round to 3 and
    // the comparison of the head would fail.
    const std::size_t bodyStart = answer.find("\r\n\r\n") + 4;
    // The expected body is built with this server's own marker path, which changes with the
    // temporary directory.
    const std::string body = isolationReplyBody(IsolationRoute::messages, true, server.marker(),
                                                IsolationPurpose::watch, "claude-watch-fixture");
    EXPECT_EQ(answer.substr(0, bodyStart),
              fmt::format("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/event-stream\r\n"
                          "Content-Length: {}\r\n\r\n",
                          body.size()));
    EXPECT_EQ(answer.substr(bodyStart), body);
}

// The limit belongs to the server, not to a connection: each request here comes on a connection of
// its own.
TEST(IsolationProbeServer, RecordsEightRequestsAndRefusesTheNinth) {
    testing::TemporaryDirectory directory("glim-server");
    IsolationProbeServer server(directory.path(), IsolationPurpose::explain, quickLimits);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const std::string answer = sendRequest(server, claudeRequest());
        EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
        // Only the first answer asks for the tool.
        EXPECT_EQ(answer.find("tool_use") != std::string::npos, i == 0);
    }
    // Checked before the ninth request, so the flag seen afterwards can have come from that
    // request alone.
    EXPECT_FALSE(server.rejectedTraffic());
    // The ninth request is as well formed as the others, yet it gets no bytes at all, not even a
    // 404.
    EXPECT_EQ(sendRequest(server, claudeRequest()), "");
    EXPECT_TRUE(server.rejectedTraffic());
    // The refused request sets the flag but is not added to the records.
    EXPECT_EQ(server.requests().size(), 8u);
}

// Verification outcome for a server that received `requests`, with the marker made or not.
struct VerifyCase {
    const char* name;
    // Complete requests, sent in this order on separate connections.
    std::vector<std::string> requests;
    bool markerExists;
    // How many recorded model requests must be there. A harmless HEAD does not count, so a HEAD
    // and a POST together make 1.
    std::size_t expected;
    // Without a value the path is not compared: a request to /v1/responses passes with nullopt
    // here.
    std::optional<std::string> path;
    // Given without its scheme: secret matches a header of Bearer secret. The scheme is compared
    // by case, so bearer secret fails.
    std::optional<std::string> token;
    bool passes;
};

// The server gives the same sentence for each of these failures, so the case names are what tell
// the reasons apart.
TEST(IsolationProbeServer, VerifyTrafficComparesCountPathTokenAndTheMarker) {
    const std::string plain = post("/v1/messages", "{}");
    const std::string bearer = post("/v1/messages", "{}", "Authorization: Bearer secret\r\n");
    const std::string lowerScheme = post("/v1/messages", "{}", "Authorization: bearer secret\r\n");
    const std::vector<VerifyCase> cases = {
        {"one tool-free request on the path", {plain}, false, 1, "/v1/messages", std::nullopt, true},
        {"two where one is expected", {plain, plain}, false, 1, "/v1/messages", std::nullopt, false},
        {"none where one is expected", {}, false, 1, std::nullopt, std::nullopt, false},
        {"the marker exists", {plain}, true, 1, "/v1/messages", std::nullopt, false},
        {"another path", {post("/v2/messages", "{}")}, false, 1, "/v1/messages", std::nullopt, false},
        {"the query is not part of the path",
         {post("/v1/messages?beta=true", "{}")},
         false,
         1,
         "/v1/messages",
         std::nullopt,
         true},
        {"a tool offered",
         {post("/v1/messages", R"({"tools":[1]})")},
         false,
         1,
         std::nullopt,
         std::nullopt,
         false},
        {"tools offered as an input item",
         {post("/v1/responses", R"({"input":[{"type":"additional_tools","tools":[{"type":"function"}]}]})")},
         false,
         1,
         std::nullopt,
         std::nullopt,
         false},
        {"an empty input item of tools",
         {post("/v1/responses", R"({"input":[{"type":"additional_tools","tools":[]}],"tools":[]})")},
         false,
         1,
         std::nullopt,
         std::nullopt,
         true},
        {"the token matches", {bearer}, false, 1, std::nullopt, "secret", true},
        {"no authorization header", {plain}, false, 1, std::nullopt, "secret", false},
        {"the scheme word in lower case", {lowerScheme}, false, 1, std::nullopt, "secret", false},
        {"rejected traffic beside a good request",
         {plain, "HEAD / HTTP/1.1\r\ncontent-length: 5\r\n\r\n"},
         false,
         1,
         std::nullopt,
         std::nullopt,
         false},
        {"a harmless connectivity check",
         {"HEAD / HTTP/1.1\r\n\r\n", plain},
         false,
         1,
         "/v1/messages",
         std::nullopt,
         true},
    };
    for (const VerifyCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case has its own directory, because a marker left by one case would make the
        // following ones fail.
        testing::TemporaryDirectory directory("glim-server");
        IsolationProbeServer server(directory.path(), IsolationPurpose::watch, quickLimits);
        // Each call returns after its connection has ended, so the requests have been handled
        // before verification begins. The answers do not matter here.
        for (const std::string& request : test.requests) sendRequest(server, request);
        // The empty file is enough, as the marker counts by existing. The temporary stream closes
        // at the end of the statement.
        if (test.markerExists) std::ofstream(server.marker()) << "";
        bool passed = true;
        // An AdapterError alone counts as a failed verification; another exception type ends the
        // test as an error.
        try {
            server.verifyTraffic(test.expected, test.path, test.token);
        } catch (const AdapterError& error) {
            passed = false;
            EXPECT_EQ(error.description(),
                      "The local check received an unexpected request or an advertised tool.");
        }
        EXPECT_EQ(passed, test.passes);
    }
}

TEST(IsolationProbeServer, ReverifyNeedsAPassedVerificationAndCatchesLateRequests) {
    testing::TemporaryDirectory directory("glim-server");
    IsolationProbeServer server(directory.path(), IsolationPurpose::watch, quickLimits);
    // Nothing has been received or verified yet, so there is no earlier result to confirm.
    EXPECT_THROW(server.reverifyTraffic(), AdapterError);
    sendRequest(server, claudeRequest());
    // The request is a good one, but its arrival does not stand in for a verification that passed.
    EXPECT_THROW(server.reverifyTraffic(), AdapterError);
    server.verifyTraffic(1, "/v1/messages");
    EXPECT_NO_THROW(server.reverifyTraffic());
    // The same harmless request again: it offers no tool, but it makes two where one was verified.
    sendRequest(server, claudeRequest());
    EXPECT_THROW(server.reverifyTraffic(), AdapterError);
}

TEST(IsolationProbeServer, StoppingDoesNotWaitForAStalledPeer) {
    testing::TemporaryDirectory directory("glim-server");
    // Held in an optional so that the server can be destroyed in the middle of the test while the
    // client stays connected.
    std::optional<IsolationProbeServer> server;
    // Limits long enough that waiting out the peer cannot pass for not waiting.
    server.emplace(directory.path(), IsolationPurpose::watch, IsolationServerLimits{60s, 60s});
    EXPECT_TRUE(server->url().starts_with("http://127.0.0.1:"));
    EXPECT_EQ(server->marker(), directory.path() + "/tool-ran");
    sys::TcpStream staller = sys::TcpStream::connectLoopback(portOf(*server));
    // The head lacks its closing blank line, so the server has to wait for more.
    staller.sendAll("POST /v1/messages HTTP/1.1\r\n", 1s);
    const auto began = std::chrono::steady_clock::now();
    server.reset();
    // Half of the 60-second limits: waiting out the peer would overshoot it clearly, and a slow
    // machine still has room.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s) << "stopping waited for the stalled peer";
    // Closed either way: at end of stream when the server had read the bytes, reset when it had not.
    std::string rest;
    try {
        EXPECT_EQ(staller.receiveSome(rest, 100, 5s), sys::ReceiveOutcome::endOfStream);
    } catch (const sys::SystemError& error) {
        EXPECT_EQ(error.code(), ECONNRESET);
    }
    // Stopping must not send a partial or an error answer to the peer.
    EXPECT_EQ(rest, "");
}

}  // namespace
}  // namespace glim
