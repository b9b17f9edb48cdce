#include "GlimHookTransport/Decision/DecisionServer.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimHookTransport/Decision/DecisionChannel.hpp"
#include "GlimHookTransport/Decision/DecisionWire.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Net/LineIntake.hpp"
#include "GlimSystem/Net/PollWait.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Net/Waker.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <cerrno>
#include <map>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace glim::hooks {

namespace {

constexpr int listenBacklog = 32;

const sys::Log& channelLog() {
    static const sys::Log log("decision-channel");
    return log;
}

std::optional<DecisionServer::FileIdentity> fileIdentity(const std::string& path) {
    const std::optional<sys::PathInfo> info = sys::statIfAny(path);
    if (!info) return std::nullopt;
    return DecisionServer::FileIdentity{static_cast<std::uint64_t>(info->device),
                                        static_cast<std::uint64_t>(info->inode)};
}

// Socket failures in the words the owner shows as the channel's failure.
std::string listenFailure(const sys::SystemError& error, const std::string& path) {
    if (error.call() == "socket") return fmt::format("socket() failed: {}", error.code());
    if (error.call() == "bind") return fmt::format("bind({}) failed: {}", path, error.code());
    if (error.call() == "listen") return fmt::format("listen() failed: {}", error.code());
    return error.description();
}

std::shared_ptr<sys::UnixListener> listenAt(const std::string& path) {
    DecisionChannel::checkSocketPath(path);
    try {
        // Only a socket is ever removed: a mistyped path must not cost the user a file.
        sys::removeStaleSocket(path);
        return std::make_shared<sys::UnixListener>(sys::UnixListener::listen(path, listenBacklog));
    } catch (const sys::SystemError& error) {
        throw AdapterError::io(listenFailure(error, path));
    } catch (const Error& error) {
        throw AdapterError::io(error.description());
    }
}

void removeSocketFile(const std::string& path) {
    try {
        sys::removeStaleSocket(path);
    } catch (const Error&) {
        // Whatever stands there now is not ours to remove.
    }
}

// Says where a payload failed to decode without quoting any of it. The path holds only keys this
// program knows (unknown keys are never looked at); a corrupted value's own sentence may quote
// the value, so it is left out.
std::string rejectionReason(const DecodingError& error) {
    if (error.kind() != DecodingError::Kind::dataCorrupted) return error.description();
    return error.path().empty() ? std::string("The payload cannot be used.")
                                : fmt::format("The value at {} cannot be used.", error.path());
}

// Anyone else is closed unread.
bool isOurUser(const sys::UnixSocket& connection) {
    sys::PeerCredentials peer;
    try {
        peer = connection.peerCredentials();
    } catch (const Error&) {
        return false;
    }
    if (peer.uid == sys::effectiveUser()) return true;
    channelLog().warning("Refused a decision socket connection from user {} (process {})", peer.uid,
                         peer.pid);
    return false;
}

void closeWriting(sys::UnixSocket& socket) {
    try {
        socket.shutdownWrite();
    } catch (const Error&) {
        // The peer is gone already; the descriptor closes with its last holder.
    }
}

}  // namespace

struct DecisionServer::State {
    State(std::string path, std::shared_ptr<Clock> clock, std::shared_ptr<sys::ConnectionBudget> budget)
        : path(std::move(path)),
          clock(std::move(clock)),
          budget(std::move(budget)),
          waker(sys::Waker::create()) {}

    using Continuation = AsyncStream<ChannelEvent>::Continuation;
    using Parked = std::shared_ptr<sys::UnixSocket>;

    const std::string path;
    const std::shared_ptr<Clock> clock;
    const std::shared_ptr<sys::ConnectionBudget> budget;
    // Interrupts the loop's poll so that it picks up a changed listener or parked set.
    const sys::Waker waker;

    // Serialises rebinding; always taken before mutex.
    std::mutex rebindMutex;

    // Guards the fields below. Held only for short reads and updates, never during I/O.
    mutable std::mutex mutex;
    // Shared with the loop while it polls, so a rebind or answer never closes a descriptor
    // under the loop's feet: the last holder closes it.
    std::shared_ptr<sys::UnixListener> listener;
    std::optional<FileIdentity> identity;
    // Taking an entry out of this table decides who finishes a parked connection: respond, the
    // hang-up watch or stop, exactly one of them.
    std::map<std::string, Parked> waiting;
    std::optional<Continuation> continuation;
    // Last, so it is joined before anything it uses goes away.
    std::optional<Task> loop;

    void run(std::stop_token stop);
    void handleRequest(sys::UnixSocket socket, std::string_view line);
    void abandonIfParked(const std::string& id, const Parked& socket);
    void yield(ChannelEvent event);
    void stop();
};

void DecisionServer::State::yield(ChannelEvent event) {
    std::optional<Continuation> target;
    {
        std::lock_guard lock(mutex);
        target = continuation;
    }
    if (target) target->yield(std::move(event));
}

void DecisionServer::State::run(std::stop_token stop) {
    const std::stop_callback wakeOnStop(stop, [this] { waker.wake(); });
    sys::LineIntake intake(
        {.subject = fmt::format("the decision socket {}", path),
         .log = channelLog(),
         .limits = {.lineBytes = DecisionChannel::lineLimit, .lineTime = requestLineTime},
         .clock = clock,
         .budget = budget,
         .welcome = [](const sys::UnixSocket& connection) { return isOurUser(connection); }},
        waker);
    while (!stop.stop_requested()) {
        std::shared_ptr<sys::UnixListener> currentListener;
        std::vector<std::pair<std::string, Parked>> parked;
        {
            std::lock_guard lock(mutex);
            currentListener = listener;
            parked.assign(waiting.begin(), waiting.end());
        }

        std::vector<pollfd> fds;
        fds.reserve(2 + intake.pending() + parked.size());
        fds.push_back({waker.fd(), POLLIN, 0});
        // Only the hang-up: bytes a relay sends after its line are never read, and asking for
        // POLLIN would make them wake the loop forever.
        for (const auto& entry : parked) fds.push_back({entry.second->fd(), POLLRDHUP, 0});
        intake.addToPollSet(fds, currentListener.get());

        try {
            sys::pollDescriptors(fds, intake.pollTimeout());
        } catch (const sys::SystemError& error) {
            channelLog().error("Decision socket wait failed: {}", error.description());
            return;
        }
        if (fds[0].revents & POLLIN) waker.drain();

        for (std::size_t index = 0; index < parked.size(); ++index) {
            if (fds[1 + index].revents & (POLLRDHUP | POLLHUP | POLLERR))
                abandonIfParked(parked[index].first, parked[index].second);
        }
        for (sys::LineIntake::Request& request : intake.collect(fds, currentListener.get()))
            handleRequest(std::move(request.socket), request.line);
    }
}

void DecisionServer::State::handleRequest(sys::UnixSocket socket, std::string_view line) {
    nlohmann::json document;
    try {
        document = json::parseJson(line);
    } catch (const DecodingError& error) {
        channelLog().error("Rejected hook payload: {}", error.description());
        return;
    }
    HookPayload payload;
    try {
        payload = json::decode<HookPayload>(document);
    } catch (const DecodingError& error) {
        channelLog().error("Rejected hook payload: {}", rejectionReason(error));
        return;
    }
    const std::string id = UUID::random().uuidString();
    auto parked = std::make_shared<sys::UnixSocket>(std::move(socket));
    std::optional<Continuation> target;
    {
        std::lock_guard lock(mutex);
        waiting.emplace(id, std::move(parked));
        target = continuation;
    }
    if (target) target->yield({ChannelEvent::Arrived{{id, std::move(payload), clock->now()}}});
}

void DecisionServer::State::abandonIfParked(const std::string& id, const Parked& socket) {
    {
        std::lock_guard lock(mutex);
        const auto entry = waiting.find(id);
        if (entry == waiting.end() || entry->second != socket) return;
        waiting.erase(entry);
    }
    yield({ChannelEvent::Abandoned{id}});
}

void DecisionServer::State::stop() {
    std::optional<Task> stoppedLoop;
    std::shared_ptr<sys::UnixListener> stoppedListener;
    std::map<std::string, Parked> dropped;
    std::optional<Continuation> finished;
    {
        std::lock_guard lock(mutex);
        stoppedLoop = std::move(loop);
        loop.reset();
        stoppedListener = std::move(listener);
        identity.reset();
        dropped.swap(waiting);
        finished = std::move(continuation);
        continuation.reset();
    }
    // Joined first, so that dropping the tables below really closes every descriptor.
    stoppedLoop.reset();
    dropped.clear();
    stoppedListener.reset();
    removeSocketFile(path);
    if (finished) {
        // This stop may itself be the stream's termination handler at work; it must not run again.
        finished->onTermination(nullptr);
        finished->finish();
    }
}

DecisionServer::DecisionServer(std::string socketPath, std::shared_ptr<Clock> clock,
                               std::shared_ptr<sys::ConnectionBudget> budget)
    : state_(std::make_shared<State>(std::move(socketPath), std::move(clock), std::move(budget))) {}

DecisionServer::~DecisionServer() {
    bool running = false;
    {
        std::lock_guard lock(state_->mutex);
        running = state_->loop.has_value();
    }
    // A server that never started must not remove a socket that someone else serves.
    if (running) state_->stop();
}

DecisionServer::Events DecisionServer::start() {
    State& state = *state_;
    {
        std::lock_guard lock(state.mutex);
        if (state.loop) throw Error(fmt::format("the decision server for {} is already running", state.path));
    }
    const std::string folder = sys::parentDirectory(state.path);
    if (folder != ".") sys::createDirectories(folder, 0700);
    auto listener = listenAt(state.path);
    const auto identity = fileIdentity(state.path);

    auto [events, continuation] = AsyncStream<ChannelEvent>::make(BufferingPolicy::unbounded());
    continuation.onTermination([weak = std::weak_ptr<State>(state_)](Termination) {
        if (const auto alive = weak.lock()) alive->stop();
    });
    {
        std::lock_guard lock(state.mutex);
        state.listener = std::move(listener);
        state.identity = identity;
        state.continuation = continuation;
        state.loop.emplace([&state](std::stop_token stop) { state.run(std::move(stop)); });
    }
    return std::move(events);
}

bool DecisionServer::respond(const std::string& correlationID, const HookDecision& decision) {
    State& state = *state_;
    State::Parked socket;
    {
        std::lock_guard lock(state.mutex);
        const auto entry = state.waiting.find(correlationID);
        if (entry == state.waiting.end()) return false;
        socket = std::move(entry->second);
        state.waiting.erase(entry);
    }
    // The loop lets go of its copy once it sees the table changed.
    state.waker.wake();

    bool written = false;
    try {
        const std::string line = DecisionChannel::line(encodeDecisionWire(DecisionWire::from(decision)));
        socket->writeAll(line, replySendTimeout);
        written = true;
    } catch (const Error&) {
        // An answer that cannot be encoded or delivered is as good as a relay that left.
    }
    closeWriting(*socket);
    socket.reset();
    if (!written) state.yield({ChannelEvent::Abandoned{correlationID}});
    return written;
}

void DecisionServer::rebindIfNeeded() {
    State& state = *state_;
    std::lock_guard rebinding(state.rebindMutex);
    std::optional<FileIdentity> bound;
    {
        std::lock_guard lock(state.mutex);
        if (!state.listener) return;
        bound = state.identity;
    }
    const auto current = fileIdentity(state.path);
    if (bound && current && *bound == *current) return;

    auto fresh = listenAt(state.path);
    const auto identity = fileIdentity(state.path);
    std::shared_ptr<sys::UnixListener> old;
    bool stopped = false;
    {
        std::lock_guard lock(state.mutex);
        if (state.listener) {
            old = std::exchange(state.listener, std::move(fresh));
            state.identity = identity;
        } else {
            stopped = true;
        }
    }
    if (stopped) {
        fresh.reset();
        removeSocketFile(state.path);
        return;
    }
    state.waker.wake();
}

void DecisionServer::stop() {
    state_->stop();
}

const std::string& DecisionServer::socketPath() const {
    return state_->path;
}

std::optional<DecisionServer::FileIdentity> DecisionServer::boundFileIdentity() const {
    std::lock_guard lock(state_->mutex);
    return state_->identity;
}

}  // namespace glim::hooks
