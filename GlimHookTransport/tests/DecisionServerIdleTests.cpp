/*
 * Checks that connections which send no request line cannot occupy the decision server for good.
 * One test moves a manual clock past the time allowed for the line and expects the silent client
 * to be closed while a parked one stays answerable. The other runs a server in a child process
 * with few descriptors, floods it with silent clients and expects a real request to get through.
 */
#include "GlimHookTransport/Decision/DecisionServer.hpp"

#include "GlimHookTransport/tests/DecisionTestSupport.hpp"
#include "GlimSystem/Net/ConnectionBudget.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace glim::hooks {
namespace {

using namespace glim::hooks::testing;
using namespace std::chrono_literals;
using glim::testing::eventually;

// A thrown Error counts as closed too, because a connection torn down by the peer can surface as a
// failure instead of a plain end of stream.
bool closedByServer(sys::UnixSocket& client) {
    try {
        return client.readLine(1024, patience).status == sys::LineRead::Status::endOfStream;
    } catch (const Error&) {
        return true;
    }
}

TEST(DecisionServerIdle, ARelayThatSendsNoLineIsClosedFiveSecondsAfterAcceptAndAParkedOneStays) {
    glim::testing::TemporaryDirectory directory{"glim-ds-idle"};
    const std::string path = directory.path("decision.sock");
    const auto clock = std::make_shared<ManualClock>(Date(0));
    const auto budget = sys::ConnectionBudget::make({});
    DecisionServer server(path, clock, budget);
    auto events = server.start();

    auto idle = sys::UnixSocket::connect(path, patience);
    auto parked = sendRequest(path, payloadLine("parked"));
    const auto request = nextArrival(events);
    ASSERT_TRUE(request);
    // Two clients are connected but one is counted: the parked relay has delivered its line.
    // Waiting for this before moving the clock makes sure the silent one was accepted at time 0.
    ASSERT_TRUE(eventually([&] { return budget->connections() == 1; }, patience));

    clock->advance(DecisionServer::requestLineTime);
    EXPECT_TRUE(closedByServer(idle));
    // The same advance must not touch a relay whose line is complete, so its id still takes an
    // answer.
    EXPECT_TRUE(server.respond(request->correlationID, HookDecision::defer()));
    EXPECT_EQ(readUntilClosed(parked), "{\"behavior\":\"defer\"}\n");
}

// A server in a child process limited to `descriptors`, answering every request with allow.
pid_t serveUnderDescriptorLimit(const std::string& path, rlim_t descriptors) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    // A failed fork (-1) lands here as well. The parent closes its write end first; otherwise a
    // child that died early would leave the read below waiting, as the pipe would never reach its
    // end.
    if (child != 0) {
        ::close(ready[1]);
        char byte = 0;
        const bool started = child > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return started ? child : -1;
    }
    ::close(ready[0]);
    // Set in the child alone, so the test process can still open its 200 clients. It comes before
    // the budget is made, because the budget is derived from this limit.
    const rlimit limit{descriptors, descriptors};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(1);
    {
        DecisionServer server(path, Clock::system(),
                              sys::ConnectionBudget::make(sys::ConnectionBudget::limitsForDescriptorLimit()));
        auto events = server.start();
        // Sent after start(), so the parent connects only once the socket is listening.
        [[maybe_unused]] const auto written = ::write(ready[1], "r", 1);
        while (const auto request = nextArrival(events))
            server.respond(request->correlationID, HookDecision::allow());
    }
    ::_exit(0);
}

TEST(DecisionServerIdle, TwoHundredIdleConnectionsAgainstADescriptorLimitOf128LeaveARealRequestAnswered) {
    glim::testing::TemporaryDirectory directory{"glim-ds-limit"};
    const std::string path = directory.path("decision.sock");
    const pid_t server = serveUnderDescriptorLimit(path, 128);
    ASSERT_GT(server, 0);

    std::vector<sys::UnixSocket> idle;
    // 200 connections cannot all be held with 128 descriptors, so the server has to give some up.
    for (int index = 0; index < 200; ++index) idle.push_back(sys::UnixSocket::connect(path, patience));
    auto relay = sendRequest(path, payloadLine("real"));
    EXPECT_EQ(readUntilClosed(relay), "{\"behavior\":\"allow\"}\n");
    // The first ones gave way to the later ones; the rest run out of time.
    EXPECT_TRUE(closedByServer(idle.front()));
    EXPECT_TRUE(closedByServer(idle.back()));

    ::kill(server, SIGKILL);
    // The killed child still has to be reaped, or it would stay behind as a zombie.
    int status = 0;
    ::waitpid(server, &status, 0);
}

}  // namespace
}  // namespace glim::hooks
