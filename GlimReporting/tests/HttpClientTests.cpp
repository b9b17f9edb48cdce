#include <gtest/gtest.h>

#include "GlimReporting/Http/HttpClient.hpp"
#include "GlimReporting/tests/ReportingTestServer.hpp"

namespace glim::reporting {
namespace {

using testing::Outcomes;
using testing::ReportingTestServer;

const HttpClient::Options loopback{.requestTimeout = 5, .resourceTimeout = 10, .allowInsecureLoopback = true};

TEST(HttpClient, AllowsHttpsAndLoopbackHttpOnlyWhenAsked) {
    const struct {
        std::string url;
        bool strict;
        bool loopback;
    } cases[] = {
        {"https://reports.example.org/", true, true},
        {"HTTPS://reports.example.org", true, true},
        {"http://127.0.0.1:8080", false, true},
        {"http://localhost/x", false, true},
        {"http://reports.example.org", false, false},
        {"http://127.0.0.2", false, false},
        {"https://user:secret@reports.example.org", false, false},
        {"ftp://reports.example.org", false, false},
        {"file:///etc/passwd", false, false},
        {"reports.example.org", false, false},
        {"", false, false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(HttpClient::allows(row.url, false), row.strict) << row.url;
        EXPECT_EQ(HttpClient::allows(row.url, true), row.loopback) << row.url;
    }
}

TEST(HttpClient, PostsOnlyTheBodyAndItsContentType) {
    ReportingTestServer server;
    Outcomes outcomes;
    const std::string body(2 << 20, 'x');
    {
        HttpClient client(loopback);
        client.post(server.url("/v1/crash"), body, [&](auto status) { outcomes.add(status); });
        EXPECT_EQ(outcomes.waitFor(1), (std::vector<std::optional<long>>{201}));
    }
    const auto received = server.received().at(0);
    EXPECT_EQ(received.body, body);
    EXPECT_EQ(received.headers.find("Content-Type")->second, "application/json");
    for (const char* absent : {"Expect", "Accept", "Cookie", "Authorization"})
        EXPECT_EQ(received.headers.count(absent), 0U) << absent;
}

TEST(HttpClient, ReportsStatusesAndNeverFollowsARedirect) {
    ReportingTestServer server;
    server.answer("/429", 429);
    server.answer("/500", 500);
    server.answer("/302", 302);
    Outcomes outcomes;
    HttpClient client(loopback);
    for (const char* path : {"/201", "/429", "/500", "/302"})
        client.post(server.url(path), "{}", [&](auto status) { outcomes.add(status); });
    EXPECT_EQ(outcomes.waitFor(4), (std::vector<std::optional<long>>{201, 429, 500, 302}));
    for (const auto& request : server.received()) EXPECT_NE(request.path, "/moved");
}

TEST(HttpClient, NoResponseIsNoStatus) {
    int closedPort = 0;
    {
        ReportingTestServer closed;
        closedPort = std::stoi(closed.url().substr(closed.url().rfind(':') + 1));
    }
    Outcomes outcomes;
    HttpClient client(loopback);
    client.post("http://127.0.0.1:" + std::to_string(closedPort) + "/v1/crash", "{}",
                [&](auto status) { outcomes.add(status); });
    EXPECT_EQ(outcomes.waitFor(1), (std::vector<std::optional<long>>{std::nullopt}));
}

TEST(HttpClient, ARefusedAddressNeverReachesTheServer) {
    ReportingTestServer server;
    Outcomes outcomes;
    {
        HttpClient client({.allowInsecureLoopback = false});
        client.post(server.url("/v1/events"), "{}", [&](auto status) { outcomes.add(status); });
        EXPECT_EQ(outcomes.waitFor(1), (std::vector<std::optional<long>>{std::nullopt}));
    }
    EXPECT_TRUE(server.received().empty());
}

TEST(HttpClient, CancelledTransfersNeverComplete) {
    ReportingTestServer server;
    glim::testing::Gate gate;
    server.hold(gate);
    Outcomes outcomes;
    {
        HttpClient client(loopback);
        const auto running = client.post(server.url("/a"), "{}", [&](auto status) { outcomes.add(status); });
        const auto waiting = client.post(server.url("/b"), "{}", [&](auto status) { outcomes.add(status); });
        ASSERT_TRUE(gate.waitUntilEntered());
        client.cancel(waiting);
        client.cancel(running);
        client.post(server.url("/c"), "{}", [&](auto status) { outcomes.add(status); });
        gate.release();
        EXPECT_EQ(outcomes.waitFor(1), (std::vector<std::optional<long>>{201}));
    }
    const auto received = server.received();
    EXPECT_EQ(received.front().path, "/a");
    EXPECT_EQ(received.back().path, "/c");
    EXPECT_EQ(received.size(), 2U);
}

TEST(HttpClient, AppendsPaths) {
    EXPECT_EQ(appendingPath("https://h/base", "v1/events"), "https://h/base/v1/events");
    EXPECT_EQ(appendingPath("https://h/", "v1/events"), "https://h/v1/events");
}

}  // namespace
}  // namespace glim::reporting
