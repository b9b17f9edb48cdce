#include "GlimSystem/Net/LineIntake.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stop_token>
#include <utility>

#include <fmt/format.h>

namespace glim::sys {

namespace {

// Lines are kept in pieces of this size, each taken from the budget as a whole before it is
// filled, so the budget counts what is really allocated and a growing line never reallocates.
// A little under 16 KiB, so that a piece with its terminator and the allocator's bookkeeping fits 16 KiB.
constexpr std::size_t pieceBytes = 16 * 1024 - 512;
// Accepts per collect, so a flood of connections cannot keep the loop from reading.
constexpr std::size_t acceptsPerRound = 64;
constexpr int refusedAcceptPauseMilliseconds = 100;
constexpr std::chrono::seconds refusalReportInterval{1};

}  // namespace

struct LineIntake::Pending {
    UnixSocket socket;
    ConnectionBudget::Claim claim;
    std::chrono::nanoseconds deadline;
    std::vector<std::string> pieces{};
    // Bytes in every piece but the last.
    std::size_t earlierBytes = 0;
    bool waitingForBytes = false;
    std::optional<std::size_t> pollIndex{};
};

// Wakes the owner when the oldest connection's deadline passes. Deadlines only ever move later
// (every connection gets the same time from its accept), so one armed wait at a time suffices.
struct LineIntake::Alarm {
    Alarm(std::shared_ptr<Clock> timeSource, const Waker& toWake)
        : clock(std::move(timeSource)),
          owner(toWake),
          task([this](std::stop_token stop) { run(std::move(stop)); }) {}

    void arm(std::optional<std::chrono::nanoseconds> deadline) {
        const std::lock_guard lock(mutex);
        if (armed == deadline) return;
        armed = deadline;
        changed.notify_all();
    }

    void run(std::stop_token stop) {
        std::unique_lock lock(mutex);
        while (changed.wait(lock, stop, [&] { return armed && armed != fired; })) {
            const std::chrono::nanoseconds at = *armed;
            lock.unlock();
            const bool reached = clock->waitUntil(at, stop);
            lock.lock();
            if (!reached) return;
            fired = at;
            owner.wake();
        }
    }

    const std::shared_ptr<Clock> clock;
    const Waker& owner;
    std::mutex mutex;
    std::condition_variable_any changed;
    std::optional<std::chrono::nanoseconds> armed;
    std::optional<std::chrono::nanoseconds> fired;
    Task task;
};

LineIntake::LineIntake(Setup setup, const Waker& owner)
    : setup_(std::move(setup)), owner_(owner), alarm_(std::make_unique<Alarm>(setup_.clock, owner)) {}

LineIntake::~LineIntake() = default;

void LineIntake::addToPollSet(std::vector<pollfd>& fds, const UnixListener* listener) {
    listenerPolled_ = listener && !acceptPaused_;
    listenerIndex_ = fds.size();
    fds.push_back({listenerPolled_ ? listener->fd() : -1, POLLIN, 0});
    for (Pending& connection : pending_) {
        connection.pollIndex.reset();
        if (connection.waitingForBytes) continue;
        connection.pollIndex = fds.size();
        fds.push_back({connection.socket.fd(), POLLIN | POLLRDHUP, 0});
    }
}

std::size_t LineIntake::pending() const {
    return pending_.size();
}

int LineIntake::pollTimeout() const {
    return acceptPaused_ ? refusedAcceptPauseMilliseconds : -1;
}

std::vector<LineIntake::Request> LineIntake::collect(const std::vector<pollfd>& fds, UnixListener* listener) {
    // The poll that left the listener out has served the pause.
    acceptPaused_ = false;
    std::vector<Request> done;
    std::erase_if(pending_, [&](Pending& connection) {
        const bool ready =
            connection.waitingForBytes || (connection.pollIndex && *connection.pollIndex < fds.size() &&
                                           fds[*connection.pollIndex].revents != 0);
        return ready && read(connection, done);
    });
    if (listener && listenerPolled_ && listenerIndex_ < fds.size() && (fds[listenerIndex_].revents & POLLIN))
        accept(*listener);
    dropDue();
    alarm_->arm(pending_.empty() ? std::nullopt : std::optional(pending_.front().deadline));
    return done;
}

void LineIntake::accept(UnixListener& listener) {
    for (std::size_t round = 0; round < acceptsPerRound; ++round) {
        std::optional<UnixSocket> connection;
        try {
            connection = listener.accept(std::chrono::milliseconds(0));
        } catch (const SystemError& error) {
            const bool outOfDescriptors = error.code() == EMFILE || error.code() == ENFILE;
            if (outOfDescriptors && closeOldest()) continue;
            // Nothing of ours to give up: another server's oldest goes, and this one waits a moment.
            if (outOfDescriptors) setup_.budget->shedOldest();
            refused(error);
            return;
        }
        if (!connection) return;
        if (setup_.welcome && !setup_.welcome(*connection)) continue;
        ConnectionBudget::Claim claim = setup_.budget->admit(owner_);
        const auto deadline = setup_.clock->monotonic() + setup_.limits.lineTime;
        pending_.push_back(
            Pending{.socket = std::move(*connection), .claim = std::move(claim), .deadline = deadline});
        // The budget may have shed our oldest to make room: its descriptor goes back at once.
        while (!pending_.empty() && pending_.front().claim.shed()) pending_.pop_front();
    }
}

bool LineIntake::read(Pending& connection, std::vector<Request>& done) {
    const std::size_t lineBytes = setup_.limits.lineBytes;
    for (;;) {
        if (connection.pieces.empty() || connection.pieces.back().size() == pieceBytes) {
            if (!connection.claim.take(pieceBytes)) {
                connection.waitingForBytes = !connection.claim.shed();
                return !connection.waitingForBytes;
            }
            connection.waitingForBytes = false;
            if (!connection.pieces.empty()) connection.earlierBytes += pieceBytes;
            connection.pieces.emplace_back().reserve(pieceBytes);
        }
        std::string& piece = connection.pieces.back();
        const std::size_t had = piece.size();
        // One byte past the cap at most, to tell a line that is too long.
        const std::size_t room = std::min(pieceBytes - had, lineBytes + 1 - connection.earlierBytes - had);
        piece.resize(had + room);
        const ssize_t got = ::recv(connection.socket.fd(), piece.data() + had, room, MSG_DONTWAIT);
        const int code = errno;
        piece.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got > 0) {
            const std::size_t end = piece.find('\n', had);
            const bool whole = end != std::string::npos;
            if (!whole && connection.earlierBytes + piece.size() <= lineBytes) continue;
            if (!whole) return true;
            std::string line;
            line.reserve(connection.earlierBytes + end);
            for (std::size_t index = 0; index + 1 < connection.pieces.size(); ++index)
                line += connection.pieces[index];
            line.append(piece, 0, end);
            done.push_back({std::move(connection.socket), std::move(line), false});
            return true;
        }
        if (got == 0) {
            if (connection.earlierBytes + piece.size() == 0) return true;
            std::string line;
            line.reserve(connection.earlierBytes + piece.size());
            for (const std::string& each : connection.pieces) line += each;
            done.push_back({std::move(connection.socket), std::move(line), true});
            return true;
        }
        if (code == EINTR) continue;
        // EAGAIN: keep waiting; anything else (a reset) ends the connection.
        return code != EAGAIN && code != EWOULDBLOCK;
    }
}

bool LineIntake::closeOldest() {
    if (pending_.empty()) return false;
    pending_.pop_front();
    return true;
}

void LineIntake::refused(const Error& error) {
    acceptPaused_ = true;
    ++refusedSinceReport_;
    const auto now = setup_.clock->monotonic();
    if (lastRefusalReport_ && now - *lastRefusalReport_ < refusalReportInterval) return;
    if (refusedSinceReport_ > 1) {
        setup_.log.warning("Could not accept on {}: {} ({} refusals since the last report)", setup_.subject,
                           error.description(), refusedSinceReport_);
    } else {
        setup_.log.warning("Could not accept on {}: {}", setup_.subject, error.description());
    }
    lastRefusalReport_ = now;
    refusedSinceReport_ = 0;
}

void LineIntake::dropDue() {
    const auto now = setup_.clock->monotonic();
    std::erase_if(pending_, [&](const Pending& connection) {
        return connection.claim.shed() || now >= connection.deadline;
    });
}

}  // namespace glim::sys
