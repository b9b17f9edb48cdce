#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "GlimHookTransport/Decision/HookDecision.hpp"
#include "GlimHookTransport/Decision/HookRequest.hpp"
#include "GlimHookTransport/Messages/HookEnvelope.hpp"
#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::hooks {

// Everything one harness adapter hears from its hooks, in one stream: the records the relay
// appends to the spool, and, when the adapter gives a socket path, the blocking requests parked
// on the decision socket, which the adapter answers with respond().
//
// Replay: a record already in the spool when the source started is `replayed`, one appended
// later is `live`; either is delivered only while younger than the replay window (a window of
// zero or less replays nothing and delivers every live record), and a live one
// the application already answered on the socket is not delivered again. A large spool is not
// read from its beginning: reading starts where the records are too old to be delivered anyway.
//
// Records that relays wrote beside a spool whose lock stayed busy (SpoolOverflow) are folded into
// the spool as soon as the lock is free, and so are delivered like any other record.
//
// Up to four threads (spool, records beside it, channel, socket check), all owned by the source:
// stop() or the destructor stops and joins them, and so does cancelling the stream. The socket
// file (and a spool the source began part-way through) is checked on the recovery tick
// (PathRecheck) when it changed, so a source whose files stay as they are never wakes; an entry that
// is no socket at the socket's path is waited on through that path's events as well.
class HookSource {
public:
    struct Item {
        // A spool record that passed the replay rule, its delivery set.
        struct Observed {
            HookEnvelope envelope{};
            bool operator==(const Observed&) const = default;
        };
        // A blocking request parked on the socket.
        struct Requested {
            HookRequest request{};
            bool operator==(const Requested&) const = default;
        };
        // The relay of that request has gone; a later answer is refused.
        struct Abandoned {
            std::string correlationID{};
            bool operator==(const Abandoned&) const = default;
        };
        // A spool line that does not decode as a record; the line itself.
        struct Malformed {
            std::string line{};
            bool operator==(const Malformed&) const = default;
        };

        std::variant<Observed, Requested, Abandoned, Malformed> value;

        bool operator==(const Item&) const = default;
    };

    using Items = AsyncStream<Item>::Stream;

    // How far spool stamps may stray from file order (the relay stamps before it locks).
    static constexpr std::chrono::minutes stampSlack{5};

    // `replayWindow` in seconds. Touches nothing on disk.
    HookSource(std::string spool, std::optional<std::string> socket, double replayWindow,
               std::shared_ptr<Clock> clock = Clock::system());
    HookSource(const HookSource&) = delete;
    HookSource& operator=(const HookSource&) = delete;
    // Stops the source.
    ~HookSource();

    // Creates the spool's folder (0700), starts following the spool and, with a socket path,
    // the decision server. A server that cannot start leaves the source on the spool alone with
    // the reason in channelFailure(), for the caller to say, until it can: an entry that is no
    // socket at the path is waited on (its events and the recovery tick) and bound once it goes,
    // any other failure is tried again at each tick; only a path too long for a socket is never
    // tried again. Throws the file system's error for the folder, and glim::Error when already
    // started.
    Items start();

    // Writes the answer to the relay waiting under the id; true only when it was written.
    bool respond(const std::string& correlationID, const HookDecision& decision);

    // Whether a decision server runs: false before start, while the server cannot start and after
    // stop.
    bool hasDecisionServer() const;
    // The sentence of the last decision-channel failure, kept until a later check succeeds.
    std::optional<std::string> channelFailure() const;
    const std::optional<std::string>& socketPath() const;

    // Binds the socket again when its file was removed or replaced, or for the first time when it
    // could not be bound at start. What stands at the path in its stead is logged once.
    void checkSocket();

    // Closes parked relays unanswered, removes the socket file, stops following the spool and
    // finishes the stream. The channel failure is kept. May run more than once.
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace glim::hooks
