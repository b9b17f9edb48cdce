/*
 * Runs a LineIntake against real Unix sockets and checks which lines it delivers and when it
 * closes a connection instead: at the length cap, at the deadline, at the connection limit and at
 * the limit on held bytes. IntakeLoop polls and collects on a thread of its own and keeps the
 * lines behind a mutex, while each test plays the clients and waits for the outcome. The test and
 * the intake share the ConnectionBudget, which is how a test sees connections that have not
 * delivered a line yet. Deadlines follow a ManualClock that the tests advance, so they pass
 * without real waiting.
 */
#include "GlimSystem/Net/LineIntake.hpp"

#include "GlimSystem/Net/ConnectionBudget.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace glim::sys {
namespace {

using namespace std::chrono_literals;
using glim::testing::eventually;

// Real time, unlike the manual clock behind the intake's deadlines. It only bounds how long a
// failing test waits.
constexpr auto patience = 20s;

// True once the server has closed this client: it reads end of stream (or a reset).
bool closedByServer(UnixSocket& client) {
    try {
        return client.readLine(1024, patience).status == LineRead::Status::endOfStream;
    } catch (const Error&) {
        return true;
    }
}

// An intake on its own poll loop, as a server runs one; the lines it collects are kept.
class IntakeLoop {
public:
    // The socket listens before the constructor returns, so a client can connect at once, even if
    // the thread has not reached its first poll.
    IntakeLoop(const std::string& path, LineIntake::Limits limits, std::shared_ptr<ConnectionBudget> budget,
               std::shared_ptr<Clock> clock)
        : listener_(UnixListener::listen(path)),
          waker_(Waker::create()),
          budget_(budget),
          loop_([this, limits, budget, clock](std::stop_token stop) { run(stop, limits, budget, clock); }) {}

    // Returns a copy made under the lock, because the loop thread may append while a test is
    // comparing.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // `count` is the total since the loop started, not the number of new lines, so tests pass a
    // running total.
    bool waitForLines(std::size_t count) {
        return eventually([&] { return lines().size() >= count; }, patience);
    }
    // Waits until the intake holds `count` unfinished connections.
    bool waitForPending(std::size_t count) {
        // Asks for an exact count, so it also serves to wait for connections to leave, down to 0.
        return eventually([&] { return budget_->connections() == count; }, patience);
    }

private:
    void run(std::stop_token stop, LineIntake::Limits limits, std::shared_ptr<ConnectionBudget> budget,
             std::shared_ptr<Clock> clock) {
        // poll() can block with no socket active. Waking it on a stop request brings the loop back
        // to its condition; without this the thread could sleep on after being told to stop.
        const std::stop_callback wake(stop, [this] { waker_.wake(); });
        LineIntake intake({.subject = "the test socket",
                           .log = Log("test"),
                           .limits = limits,
                           .clock = clock,
                           .budget = budget,
                           .welcome = {}},
                          waker_);
        std::vector<pollfd> fds;
        while (!stop.stop_requested()) {
            // Rebuilt each turn, because the intake's connections change between turns. The waker
            // has to stay at index 0, where its events are read below.
            fds.assign(1, {waker_.fd(), POLLIN, 0});
            intake.addToPollSet(fds, &listener_);
            // After a failed poll, such as one interrupted by a signal, the revents say nothing,
            // so the turn starts over and checks the stop token again.
            if (::poll(fds.data(), fds.size(), intake.pollTimeout()) < 0) continue;
            // An undrained waker would stay readable and make each later poll return at once.
            if (fds[0].revents & POLLIN) waker_.drain();
            for (auto& request : intake.collect(fds, &listener_)) {
                std::lock_guard lock(mutex_);
                // The prefix lets a plain string comparison tell a line ended by closing from one
                // ended by a line feed: "abc" and then a close is kept as "ended:abc".
                lines_.push_back((request.ended ? "ended:" : "") + request.line);
            }
        }
    }

    UnixListener listener_;
    Waker waker_;
    std::shared_ptr<ConnectionBudget> budget_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    // Declared last so that the thread starts after the members run() uses exist, and so that the
    // task is destroyed before them.
    Task loop_;
};

class LineIntakeTest : public ::testing::Test {
protected:
    std::string path() const { return temporary_.path("intake"); }
    UnixSocket connect() const { return UnixSocket::connect(path(), patience); }

    testing::TemporaryDirectory temporary_{"glim-intake"};
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(Date(0));
};

// The cap of 8 counts the line without its line feed: "12345678\n" is nine bytes sent and passes,
// "123456789\n" does not. Closing ends a partial line but makes no line out of nothing.
TEST_F(LineIntakeTest, LinesEndAtTheirLineFeedOrAtTheCap) {
    const struct {
        const char* name;
        std::string sent;
        bool halfClose;
        std::optional<std::string> collected;
    } cases[] = {
        {"a line at the cap", "12345678\n", false, "12345678"},
        {"bytes after the line feed are not kept", "abc\nrest", false, "abc"},
        {"a line one byte over the cap", "123456789\n", false, std::nullopt},
        {"a last line ended by closing", "abc", true, "ended:abc"},
        {"nothing before closing", "", true, std::nullopt},
    };
    const auto budget = ConnectionBudget::make({});
    IntakeLoop loop(path(), {.lineBytes = 8, .lineTime = 5s}, budget, clock_);
    std::size_t expected = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        UnixSocket client = connect();
        if (!row.sent.empty()) client.writeAll(row.sent, patience);
        if (row.halfClose) client.shutdownWrite();
        if (row.collected) {
            // All rows share one loop, so the expected total carries over from row to row.
            ASSERT_TRUE(loop.waitForLines(++expected));
            EXPECT_EQ(loop.lines().back(), *row.collected);
        } else {
            // Waiting for the close first means the intake has finished with this connection
            // before the count is checked for an unwanted line.
            EXPECT_TRUE(closedByServer(client));
            EXPECT_EQ(loop.lines().size(), expected);
        }
    }
}

// With 5 s per line, `idle` and `slow` are due at 5.0 s and `late`, accepted at 4.9 s, at 9.9 s.
// The clock stops at 5.1 s, past the first deadline only.
TEST_F(LineIntakeTest, AConnectionShortOfItsLineIsClosedAtItsDeadline) {
    const auto budget = ConnectionBudget::make({});
    IntakeLoop loop(path(), {.lineBytes = 1024, .lineTime = 5s}, budget, clock_);
    UnixSocket idle = connect();
    UnixSocket slow = connect();
    slow.writeAll("half a ", patience);
    // Both must be accepted before the clock moves, or their time would start from the later
    // reading.
    ASSERT_TRUE(loop.waitForPending(2));

    clock_->advance(4900ms);
    slow.writeAll("line\n", patience);
    ASSERT_TRUE(loop.waitForLines(1));
    EXPECT_EQ(loop.lines().front(), "half a line");

    UnixSocket late = connect();
    // The two are `idle` and `late`; `slow` left the count when its line was complete.
    ASSERT_TRUE(loop.waitForPending(2));
    clock_->advance(200ms);
    EXPECT_TRUE(closedByServer(idle));
    // Accepted 4.9 s in, it still has most of its time.
    late.writeAll("in time\n", patience);
    ASSERT_TRUE(loop.waitForLines(2));
    EXPECT_EQ(loop.lines().back(), "in time");
    EXPECT_TRUE(loop.waitForPending(0));
}

TEST_F(LineIntakeTest, AtTheConnectionLimitTheOldestUnfinishedGoesFirst) {
    const auto budget = ConnectionBudget::make({.connections = 3});
    IntakeLoop loop(path(), {.lineBytes = 1024, .lineTime = 5s}, budget, clock_);
    std::vector<UnixSocket> idle;
    for (int index = 0; index < 5; ++index) {
        idle.push_back(connect());
        // The count grows to 3 and stays there, as each further client displaces the oldest. After
        // five, clients 2, 3 and 4 remain, and `real` then pushes out 2.
        ASSERT_TRUE(loop.waitForPending(std::min(index + 1, 3)));
    }
    EXPECT_TRUE(closedByServer(idle[0]));
    EXPECT_TRUE(closedByServer(idle[1]));
    UnixSocket real = connect();
    real.writeAll("real\n", patience);
    ASSERT_TRUE(loop.waitForLines(1));
    EXPECT_EQ(loop.lines().front(), "real");
    EXPECT_TRUE(closedByServer(idle[2]));
    // The newest two are still heard.
    idle[4].writeAll("four\n", patience);
    ASSERT_TRUE(loop.waitForLines(2));
    EXPECT_EQ(loop.lines().back(), "four");
}

TEST_F(LineIntakeTest, BytesHeldForUnfinishedLinesStayWithinTheBudgetAndGoWithTheirConnection) {
    // Room for two connections' partial lines of 20 KiB (two pieces of just under 16 KiB each).
    const auto budget = ConnectionBudget::make({.connections = 100, .heldBytes = 64 * 1024});
    // The line cap of 1 MiB is far above the 20 KiB sent, so only the byte budget can close these
    // connections.
    IntakeLoop loop(path(), {.lineBytes = 1024 * 1024, .lineTime = 5s}, budget, clock_);
    const std::string part(20 * 1024, 'x');
    std::vector<UnixSocket> clients;
    for (int index = 0; index < 6; ++index) {
        clients.push_back(connect());
        clients.back().writeAll(part, patience);
        ASSERT_TRUE(eventually([&] { return budget->heldBytes() > 0; }, patience));
        EXPECT_LE(budget->heldBytes(), 64U * 1024);
    }
    // Two connections fit, so the first four of the six have made way for later ones.
    for (int index = 0; index < 4; ++index) EXPECT_TRUE(closedByServer(clients[index])) << index;
    clients[5].writeAll("\n", patience);
    ASSERT_TRUE(loop.waitForLines(1));
    // The held pieces come back joined as the full 20,480 bytes.
    EXPECT_EQ(loop.lines().front(), part);
    // One connection finishes by a line feed and the other by closing; both ways must give back
    // their bytes and their place.
    clients[4].shutdownWrite();
    ASSERT_TRUE(loop.waitForLines(2));
    EXPECT_TRUE(eventually([&] { return budget->heldBytes() == 0 && budget->connections() == 0; }, patience));
}

}  // namespace
}  // namespace glim::sys
