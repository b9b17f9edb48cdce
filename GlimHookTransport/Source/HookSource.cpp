#include "GlimHookTransport/Source/HookSource.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "GlimCore/Files/JSONLTailer.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimHookTransport/Decision/DecisionChannel.hpp"
#include "GlimHookTransport/Decision/DecisionServer.hpp"
#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimHookTransport/Source/OverflowIntake.hpp"
#include "GlimHookTransport/Source/SpoolStart.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Events/PathAppearance.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/EntryUse.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Net/PollWait.hpp"
#include "GlimSystem/Net/Waker.hpp"

namespace glim::hooks {
namespace {

using Continuation = AsyncStream<HookSource::Item>::Continuation;
using Records = AsyncStream<JSONLTailer::Record>::Stream;

// What the replay rule compares each record with, fixed when the source starts.
struct StartPoint {
    // Cut to the millisecond like the stamps it is compared with.
    Date instant{};
    std::optional<std::uint64_t> fileNumber;
    std::uint64_t size = 0;
    // Where the tailer began in the start file; 0 when it began at the beginning.
    std::uint64_t offset = 0;
};

StartPoint takeStartPoint(const std::string& spool, Date now, double replayWindow) {
    StartPoint start;
    start.instant = ISO8601::parse(ISO8601::format(now)).value_or(now);
    if (const std::optional<sys::PathInfo> info = sys::statIfAny(spool)) {
        start.fileNumber = static_cast<std::uint64_t>(info->inode);
        start.size = info->size;
        // Every record stamped before this is past the window by the time it could be read.
        start.offset = spoolStartOffset(
            spool, start.size, start.instant.advanced(-std::max(replayWindow, 0.0)), HookSource::stampSlack);
    }
    return start;
}

bool pathNamesOtherFile(const std::string& path, std::uint64_t fileNumber) {
    const std::optional<sys::PathInfo> info = sys::statIfAny(path);
    return info && static_cast<std::uint64_t>(info->inode) != fileNumber;
}

}  // namespace

struct HookSource::State {
    State(std::string spool, std::optional<std::string> socket, double replayWindow,
          std::shared_ptr<Clock> clock)
        : spool(std::move(spool)),
          socket(std::move(socket)),
          replayWindow(replayWindow),
          clock(std::move(clock)) {}

    const std::string spool;
    const std::optional<std::string> socket;
    const double replayWindow;
    const std::shared_ptr<Clock> clock;

    // Serialises stop(), so that a second caller returns only once every thread is joined.
    std::mutex stopping;
    // Serialises checks of the socket (the spool's thread and the socket's own), and guards what was
    // last said about its path.
    std::mutex checking;
    std::optional<std::string> saidSocketProblem;

    // Guards the fields below; held only to read or update them, never across a call out.
    mutable std::mutex mutex;
    bool started = false;
    bool stopped = false;
    std::shared_ptr<JSONLTailer> tailer;
    std::shared_ptr<DecisionServer> server;
    std::vector<Task> tasks;
    // A server that could not start yet; the socket check starts it once its path can take a socket.
    std::shared_ptr<DecisionServer> unbound;
    std::optional<std::string> channelFailure;
    // Set while an entry that is no socket stands at the socket's path: the check then waits on the
    // path's events rather than trying again at every tick.
    bool socketPathOdd = false;
    std::optional<Continuation> continuation;
    // The spool thread's wait, interrupted when the periodic check wants the spool looked at.
    std::optional<std::stop_source> spoolWake;
    bool spoolCheckDue = false;

    void adopt(Task task);
    // With `ownerSays`, a problem found is left to the caller to say (the start's, in channelFailure()).
    void checkSocket(bool ownerSays = false);
    void startServing(const std::shared_ptr<DecisionServer>& starting);
    bool channelFailureNow() const {
        std::lock_guard lock(mutex);
        return channelFailure.has_value();
    }
    bool socketPathOddNow() const {
        std::lock_guard lock(mutex);
        return socketPathOdd;
    }
    void requestSpoolCheck();
    void deliver(const JSONLTailer::Record& record, const StartPoint& start, bool judgedByTime,
                 const Continuation& out);
    void stop();

    static void followSpool(const std::weak_ptr<State>& weak, const StartPoint& start, Records records,
                            const Continuation& out, const std::stop_token& stop);
};

namespace {

void forwardChannel(DecisionServer::Events& events, const Continuation& out, const std::stop_token& stop) {
    while (auto event = events.next(stop)) {
        if (auto* arrived = std::get_if<ChannelEvent::Arrived>(&event->value))
            out.yield({HookSource::Item::Requested{std::move(arrived->request)}});
        else if (auto* abandoned = std::get_if<ChannelEvent::Abandoned>(&event->value))
            out.yield({HookSource::Item::Abandoned{std::move(abandoned->correlationID)}});
    }
}

}  // namespace

// Follows the spool for the source. A tailer that began past the start of the spool reads a
// file that appears later at the path from that file's end; so as soon as this tailer reaches
// anything but the start file (or the periodic check sees another file at the path), it is
// replaced by one that reads from the beginning, before any record of the other file is judged:
// the records delivered are the same as if the whole spool had been read.
void HookSource::State::followSpool(const std::weak_ptr<State>& weak, const StartPoint& start,
                                    Records records, const Continuation& out, const std::stop_token& stop) {
    bool fromOffset = start.offset > 0;
    bool judgedByTime = false;
    const auto restartFromBeginning = [&](State& state) {
        auto fresh =
            std::make_shared<JSONLTailer>(state.spool, JSONLTailer::Beginning{},
                                          JSONLTailer::Decoding::strict, longestSpoolLine, state.clock);
        auto freshRecords = fresh->records();
        std::shared_ptr<JSONLTailer> old;
        {
            std::lock_guard lock(state.mutex);
            if (state.stopped) return false;
            old = std::exchange(state.tailer, fresh);
        }
        if (old) old->stop();
        records = std::move(freshRecords);
        fromOffset = false;
        // The tailer that read the start file is gone; nothing can be replayed by position.
        judgedByTime = true;
        return true;
    };

    while (!stop.stop_requested()) {
        std::stop_source wake;
        const std::stop_callback forward(stop, [&wake] { wake.request_stop(); });
        bool checkDue = false;
        {
            const auto state = weak.lock();
            if (!state) return;
            std::lock_guard lock(state->mutex);
            state->spoolWake = wake;
            checkDue = std::exchange(state->spoolCheckDue, false);
        }
        if (checkDue && fromOffset) {
            const auto state = weak.lock();
            if (!state) return;
            if (pathNamesOtherFile(state->spool, *start.fileNumber) && !restartFromBeginning(*state)) return;
            continue;
        }

        auto record = records.next(wake.get_token());
        if (!record) {
            if (wake.stop_requested()) continue;
            // The tailer was stopped.
            return;
        }
        const auto state = weak.lock();
        if (!state) return;
        if (fromOffset && record->initialFileNumber != start.fileNumber) {
            if (!restartFromBeginning(*state)) return;
            continue;
        }
        state->deliver(*record, start, judgedByTime, out);
    }
}

void HookSource::State::adopt(Task task) {
    {
        std::lock_guard lock(mutex);
        if (!stopped) {
            tasks.push_back(std::move(task));
            return;
        }
    }
    // Stopped meanwhile: the task goes (and is joined) here, outside the lock.
}

void HookSource::State::checkSocket(bool ownerSays) {
    std::lock_guard serialised(checking);
    std::shared_ptr<DecisionServer> current;
    std::shared_ptr<DecisionServer> waiting;
    {
        std::lock_guard lock(mutex);
        current = server;
        waiting = unbound;
    }
    if (!current && !waiting) return;
    std::optional<std::string> failure;
    try {
        if (current)
            current->rebindIfNeeded();
        else
            startServing(waiting);
    } catch (const Error& error) {
        failure = error.description();
    }
    // What stands in the socket's way is said in words that tell what to do, once while it stays.
    const std::optional<std::string> problem =
        failure ? sys::entryProblem(*socket, sys::EntryUse::socket) : std::nullopt;
    if (problem) failure = *problem + "; the decision socket is bound once that is done";
    if (problem && problem != saidSocketProblem && !ownerSays) {
        static const sys::Log log("hook-source");
        log.warning("{}", *failure);
    }
    saidSocketProblem = problem;
    std::lock_guard lock(mutex);
    channelFailure = std::move(failure);
    socketPathOdd = problem.has_value();
}

void HookSource::State::startServing(const std::shared_ptr<DecisionServer>& starting) {
    auto events = std::make_shared<DecisionServer::Events>(starting->start());
    std::optional<Continuation> out;
    {
        std::lock_guard lock(mutex);
        if (!stopped) {
            server = starting;
            unbound.reset();
            out = continuation;
        }
    }
    if (!out) {
        // Stopped meanwhile: nothing would ever stop this server.
        starting->stop();
        return;
    }
    adopt(
        Task([events, out = std::move(*out)](std::stop_token stop) { forwardChannel(*events, out, stop); }));
}

void HookSource::State::requestSpoolCheck() {
    std::optional<std::stop_source> wake;
    {
        std::lock_guard lock(mutex);
        spoolCheckDue = true;
        wake = spoolWake;
    }
    if (wake) wake->request_stop();
}

void HookSource::State::deliver(const JSONLTailer::Record& record, const StartPoint& start, bool judgedByTime,
                                const Continuation& out) {
    HookEnvelope envelope;
    try {
        envelope = parseHookEnvelope(record.line);
    } catch (const std::exception&) {
        out.yield({Item::Malformed{record.line}});
        return;
    }
    const auto fileNumber = judgedByTime ? std::nullopt : record.initialFileNumber;
    const bool inFileAtStart =
        start.fileNumber && fileNumber && *fileNumber == *start.fileNumber && record.endOffset <= start.size;
    const bool replayed = inFileAtStart || envelope.receivedAt < start.instant;
    envelope.delivery = replayed ? Delivery::replayed : Delivery::live;

    // An empty window replays nothing from before the start; it never holds back what comes live.
    if (replayWindow <= 0 ? replayed : clock->now().secondsSince(envelope.receivedAt) > replayWindow) return;
    // Already handed to the adapter as a request while it waited on the socket.
    if (envelope.answeredLive.value_or(false) && !replayed) return;
    // A permission request in the spool may mean a relay found no socket to talk to.
    if (envelope.payload.hookEventName == "PermissionRequest") checkSocket();
    out.yield({Item::Observed{std::move(envelope)}});
}

void HookSource::State::stop() {
    std::lock_guard serialised(stopping);
    std::shared_ptr<JSONLTailer> stoppedTailer;
    std::shared_ptr<DecisionServer> stoppedServer;
    std::vector<Task> stoppedTasks;
    std::optional<Continuation> finished;
    {
        std::lock_guard lock(mutex);
        stopped = true;
        stoppedTailer = std::move(tailer);
        tailer.reset();
        stoppedServer = std::move(server);
        server.reset();
        unbound.reset();
        stoppedTasks.swap(tasks);
        finished = std::move(continuation);
        continuation.reset();
    }
    for (auto& task : stoppedTasks) task.cancel();
    if (stoppedServer) stoppedServer->stop();
    if (stoppedTailer) stoppedTailer->stop();
    // Joined before the stream finishes, so nothing is yielded after its end.
    stoppedTasks.clear();
    if (finished) {
        // This stop may be the stream's own termination handler at work; it must not run again.
        finished->onTermination(nullptr);
        finished->finish();
    }
}

HookSource::HookSource(std::string spool, std::optional<std::string> socket, double replayWindow,
                       std::shared_ptr<Clock> clock)
    : state_(std::make_shared<State>(std::move(spool), std::move(socket), replayWindow, std::move(clock))) {}

HookSource::~HookSource() {
    state_->stop();
}

HookSource::Items HookSource::start() {
    State& state = *state_;
    {
        std::lock_guard lock(state.mutex);
        if (state.started)
            throw Error(fmt::format("the hook source for {} was started already", state.spool));
        state.started = true;
    }
    const StartPoint start = [&] {
        try {
            const std::string folder = sys::parentDirectory(state.spool);
            if (folder != ".") sys::createDirectories(folder, 0700);
            return takeStartPoint(state.spool, state.clock->now(), state.replayWindow);
        } catch (...) {
            std::lock_guard lock(state.mutex);
            state.started = false;
            throw;
        }
    }();

    const JSONLTailer::StartPosition position =
        start.offset > 0 ? JSONLTailer::StartPosition{JSONLTailer::Offset{start.offset}}
                         : JSONLTailer::StartPosition{JSONLTailer::Beginning{}};
    auto tailer = std::make_shared<JSONLTailer>(state.spool, position, JSONLTailer::Decoding::strict,
                                                longestSpoolLine, state.clock);
    auto server = state.socket ? std::make_shared<DecisionServer>(*state.socket, state.clock) : nullptr;

    auto [items, continuation] = AsyncStream<Item>::make(BufferingPolicy::unbounded());
    continuation.onTermination([weak = std::weak_ptr<State>(state_)](Termination) {
        if (const auto alive = weak.lock()) alive->stop();
    });
    {
        std::lock_guard lock(state.mutex);
        state.tailer = tailer;
        // Started by the socket check below, which records why it cannot be.
        state.unbound = server;
        state.continuation = continuation;
    }

    // Taken here, so that the start offset is fixed before start() returns.
    auto records = std::make_shared<Records>(tailer->records());
    const std::weak_ptr<State> weak(state_);
    state.adopt(Task([weak, start, records, out = continuation](std::stop_token stop) {
        State::followSpool(weak, start, std::move(*records), out, stop);
    }));

    // Records that relays wrote beside a busy spool reach the tailer through the spool itself.
    state.adopt(Task([spool = state.spool, clock = state.clock](std::stop_token stop) {
        foldOverflowWhileRunning(spool, clock, stop);
    }));

    if (server) {
        // The owner says a failure at start (channelFailure()); later ones are logged here.
        state.checkSocket(true);
        // A path too long for a socket stays too long; anything else in the way may go.
        if (state.socket->size() > DecisionChannel::pathLimit) {
            std::lock_guard lock(state.mutex);
            state.unbound.reset();
        }
    }
    const bool checksSocket = server && state.socket->size() <= DecisionChannel::pathLimit;
    const bool checksSpool = start.offset > 0;
    if (checksSocket || checksSpool) {
        // Woken by the recovery tick only when the socket file or the spool changed (or the last
        // bind failed), so a source whose files stay as they are never wakes; while an entry that is
        // no socket stands at the socket's path, by that path's events too.
        const auto due = std::make_shared<const sys::Waker>(sys::Waker::create());
        const auto wake = [due] { due->wake(); };
        struct Rechecks {
            std::optional<PathRecheck::Registration> socket;
            std::optional<PathRecheck::Registration> spool;
        };
        auto rechecks = std::make_shared<Rechecks>();
        if (checksSocket) rechecks->socket.emplace(PathRecheck::watch(state.clock, *state.socket, wake));
        if (checksSpool) rechecks->spool.emplace(PathRecheck::watch(state.clock, state.spool, wake));
        // A bind that failed is tried again at the next tick, whatever the path shows, unless what is
        // in its way is waited on.
        const auto retryFailedBind = [rechecks](const State& checked) {
            if (rechecks->socket && checked.channelFailureNow() && !checked.socketPathOddNow())
                rechecks->socket->callAgain();
        };
        retryFailedBind(state);
        state.adopt(
            Task([weak, due, checksSpool, retryFailedBind, socket = state.socket](std::stop_token stop) {
                const std::stop_callback wakeOnStop(stop, [&due] { due->wake(); });
                const auto pathIsOdd = [&weak] {
                    const auto alive = weak.lock();
                    return alive && alive->socketPathOddNow();
                };
                while (!stop.stop_requested()) {
                    if (!pathIsOdd() || sys::waitForPath(*socket, sys::EntryUse::socket, *due) ==
                                            sys::PathAppearance::unwatchable)
                        sys::pollWait(due->fd(), sys::PollInterest::readable, sys::waitForever);
                    due->drain();
                    if (stop.stop_requested()) return;
                    const auto alive = weak.lock();
                    if (!alive) return;
                    alive->checkSocket();
                    retryFailedBind(*alive);
                    if (checksSpool) alive->requestSpoolCheck();
                }
            }));
    }
    return std::move(items);
}

bool HookSource::respond(const std::string& correlationID, const HookDecision& decision) {
    std::shared_ptr<DecisionServer> server;
    {
        std::lock_guard lock(state_->mutex);
        server = state_->server;
    }
    return server && server->respond(correlationID, decision);
}

bool HookSource::hasDecisionServer() const {
    std::lock_guard lock(state_->mutex);
    return state_->server != nullptr;
}

std::optional<std::string> HookSource::channelFailure() const {
    std::lock_guard lock(state_->mutex);
    return state_->channelFailure;
}

const std::optional<std::string>& HookSource::socketPath() const {
    return state_->socket;
}

void HookSource::checkSocket() {
    state_->checkSocket();
}

void HookSource::stop() {
    state_->stop();
}

}  // namespace glim::hooks
