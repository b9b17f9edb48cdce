#pragma once

#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Net/ConnectionBudget.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Net/Waker.hpp"
#include "GlimSystem/Time/Clock.hpp"

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace glim::sys {

struct LineIntakeLimits {
    // The request line without its LF; a longer one closes the connection.
    std::size_t lineBytes = 65'536;
    // From accept to the line's LF; a connection still short of it then is closed.
    std::chrono::milliseconds lineTime{5'000};
};

// The accepting half of a server that takes one request line per connection: accepts from its
// listener, reads every connection's line in parallel from the owner's poll loop, and hands back
// whole lines. A connection that has not sent its line by the deadline, that the shared budget
// sheds, or whose line is too long is closed unread; bytes held for unfinished lines count
// against the budget and are freed with the connection. When accept runs out of descriptors the
// oldest unfinished connection is closed first; refusals are logged at most once a second.
//
// Used from the owner's thread only; its deadline alarm wakes the owner through `owner`.
class LineIntake {
public:
    using Limits = LineIntakeLimits;
    // Whether to read this peer at all; a refused one is closed at once.
    using Welcome = std::function<bool(const UnixSocket&)>;

    struct Request {
        UnixSocket socket;
        // Without its LF; or everything the peer sent before closing its writing side.
        std::string line;
        bool ended = false;
    };

    struct Setup {
        std::string subject;  // names the socket in the log, "the decision socket"
        Log log;
        Limits limits;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<ConnectionBudget> budget;
        Welcome welcome;
    };

    // `owner` is the waker of the poll loop that calls this intake; it outlives the intake.
    LineIntake(Setup setup, const Waker& owner);
    LineIntake(const LineIntake&) = delete;
    LineIntake& operator=(const LineIntake&) = delete;
    ~LineIntake();

    // Appends the listener (unless accepting pauses after a refusal) and the connections that can
    // read now to the poll set.
    void addToPollSet(std::vector<pollfd>& fds, const UnixListener* listener);
    // How long the owner's poll may wait: -1, or the pause before accepting again.
    int pollTimeout() const;
    // After the poll: reads, accepts and closes what is due; returns the lines that came whole.
    // `fds` and `listener` are those of the last addToPollSet.
    std::vector<Request> collect(const std::vector<pollfd>& fds, UnixListener* listener);

    // Connections still short of their line.
    std::size_t pending() const;

private:
    struct Pending;
    struct Alarm;

    void accept(UnixListener& listener);
    // True when the connection is finished with (handed over in `done` or closed).
    bool read(Pending& connection, std::vector<Request>& done);
    bool closeOldest();
    void refused(const Error& error);
    void dropDue();

    Setup setup_;
    const Waker& owner_;
    std::deque<Pending> pending_;
    std::size_t firstIndex_ = 0;
    std::size_t listenerIndex_ = 0;
    bool listenerPolled_ = false;
    // After a refused accept the listener sits out one poll, which then waits a moment.
    bool acceptPaused_ = false;
    std::optional<std::chrono::nanoseconds> lastRefusalReport_;
    std::size_t refusedSinceReport_ = 0;
    // Last: its thread stops before anything it might touch goes.
    std::unique_ptr<Alarm> alarm_;
};

}  // namespace glim::sys
