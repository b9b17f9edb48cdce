#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimAdapters/WatchLetters/WatchCheckpoint.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Watch/WatchLedger.hpp"
#include "GlimCore/Watch/WatchPreferences.hpp"
#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Time/TimeOfDayFormatter.hpp"

namespace glim::adapters {

// Turns the checkpoints of watched sessions into Watch letters: looks the session up in the
// ledger, has the watched harness gather the evidence and the watcher harness write the letter,
// and stores the letter, or the sentence saying why there is none, on the hand-off record or as
// the watch's end note. Applies the repository rules when a session starts, and offers the stop
// letters that other routes asked for in the ledger.
//
// A value without state of its own: every decision is taken on what the ledger holds at that
// moment, so copies may run on several threads. Nothing here throws; a failure the owner cannot
// see goes to the runtime's log.
class WatchLetters {
public:
    using Checkpoint = WatchCheckpoint;
    using Channel = AsyncStream<WatchCheckpoint>;

    // Held by the checkpoint channel before new checkpoints are dropped.
    static constexpr std::size_t channelCapacity = 8192;
    // How often the ledger is read for stop letters, and how long one offered is not offered
    // again.
    static constexpr std::chrono::seconds pollInterval{1};
    static constexpr std::chrono::seconds offerInterval{5};

    struct Parts {
        WatchLedger ledger;
        // Asked afresh at every use, from any thread; may throw.
        std::function<WatchPreferences()> preferences{};
        // Every adapter the runtime made, in registry order.
        std::vector<std::shared_ptr<HarnessAdapter>> adapters{};
        // Receives the letters and failures of hand-off checkpoints.
        std::shared_ptr<AwayHandoffStore> inbox{};
        std::shared_ptr<Clock> clock = Clock::system();
        // Writes the time at which a budget stopped a watch.
        TimeOfDayFormatter timeOfDay{};
    };

    explicit WatchLetters(Parts parts);

    // Handles one checkpoint to the end, its letter included. A stop and a stale attempt record
    // nothing.
    void handle(const Checkpoint& checkpoint, std::stop_token stop) const;
    // Every second, offers each selection with a pending stop letter that was not offered in the
    // last five seconds; a dropped offer is made again next time. Ends when `stop` fires or the
    // channel is finished.
    void pollStopLetters(const Channel::Continuation& checkpoints, std::stop_token stop) const;

private:
    using Selection = WatchLedger::Selection;

    void applyRepositoryRule(const SessionInfo& info, Date at, std::stop_token stop) const;
    void writeLetter(const Selection& selection, const Checkpoint& checkpoint, std::stop_token stop) const;
    void reserveAttempt(const Selection& selection, Date at, const WatchPreferences& earlier,
                        const std::stop_token& stop) const;
    std::string failureReason(const std::exception_ptr& failure, const SessionID& session) const;
    void recordFailure(const Selection& selection, const Checkpoint& checkpoint,
                       const std::string& reason) const;

    Parts parts_;
};

}  // namespace glim::adapters
