#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "GlimHookTransport/Decision/ChannelEvent.hpp"
#include "GlimHookTransport/Decision/HookDecision.hpp"
#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Net/ConnectionBudget.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::hooks {

// The application's end of one decision socket. Relays connect, send one hook payload line and
// wait; the server parks each connection under a fresh correlation id, reports it as
// ChannelEvent::Arrived, and writes the owner's answer back with respond(). A relay that hangs
// up while parked is reported as Abandoned.
//
// One thread, started by start() and joined by stop() (or the destructor), accepts, reads and
// watches for hang-ups (a request line has requestLineTime from accept); respond() writes on its caller's
// thread. Only peers running as our own user are read: anyone else is closed at once.
class DecisionServer {
public:
    // Identity of the socket file as bound, to notice it being removed or replaced.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;

        bool operator==(const FileIdentity&) const = default;
    };

    using Events = AsyncStream<ChannelEvent>::Stream;

    // How long respond() waits for a peer that does not read its reply.
    static constexpr std::chrono::milliseconds replySendTimeout{2000};
    // From accept to the request line's end; a relay sends its line at once, so a connection
    // still short of it then is closed.
    static constexpr std::chrono::milliseconds requestLineTime{5000};

    // Touches nothing on disk. Connections short of their request line count against `budget`,
    // shared with the process's other servers.
    explicit DecisionServer(std::string socketPath, std::shared_ptr<Clock> clock = Clock::system(),
                            std::shared_ptr<sys::ConnectionBudget> budget = sys::ConnectionBudget::shared());
    DecisionServer(const DecisionServer&) = delete;
    DecisionServer& operator=(const DecisionServer&) = delete;
    // Stops the server.
    ~DecisionServer();

    // Creates the socket's folder (0700), binds the socket (0600) and starts serving. Cancelling
    // the returned stream stops the server. Throws AdapterError::io with a sentence for the
    // owner to keep, or the file system's error for the folder.
    Events start();

    // Writes the decision to the relay parked under the id. False when nothing waits under it
    // (already answered, abandoned or stopped) or the reply could not be written; the latter is
    // also reported as Abandoned.
    bool respond(const std::string& correlationID, const HookDecision& decision);

    // Binds afresh when the socket file was removed or replaced since it was bound; parked
    // relays keep waiting. Does nothing when not listening. Throws AdapterError::io, leaving the
    // current socket in place.
    void rebindIfNeeded();

    // Closes every parked relay without a reply and without events, removes the socket file
    // and finishes the event stream. May run more than once.
    void stop();

    const std::string& socketPath() const;
    std::optional<FileIdentity> boundFileIdentity() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace glim::hooks
