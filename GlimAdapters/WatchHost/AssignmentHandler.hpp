#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "GlimAdapters/WatchAssignment/AssignmentReply.hpp"
#include "GlimAdapters/WatchAssignment/AssignmentRequest.hpp"
#include "GlimAdapters/WatchAssignment/WatchAssignmentOffer.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimCore/Watch/WatchLedger.hpp"
#include "GlimCore/Watch/WatchPreferences.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::adapters {

// Does the work of the Watch assignment host: checks that a request is still current, works out
// offers, commits assignments and stop requests to the ledger, and lists the watched live
// sessions. It keeps no state but whether it is still active; everything else is read afresh from
// the store, the adapters, the preferences and the ledger for each request.
class AssignmentHandler {
public:
    // Reads the owner's current preferences; may throw.
    using Preferences = std::function<WatchPreferences()>;

    AssignmentHandler(std::shared_ptr<AgentStore> store,
                      std::vector<std::shared_ptr<HarnessAdapter>> adapters, Preferences preferences,
                      WatchLedger ledger, std::shared_ptr<const Clock> clock);

    // Never throws: every failure is a failure reply with its own sentence.
    AssignmentReply handle(const TimedAssignmentRequest& request, std::stop_token stop) const;
    // Throws the failing check's error.
    WatchAssignmentOffer prepareOffer(const SessionID& session, const HarnessID& watcher,
                                      std::stop_token stop) const;

    // From now on every request, including one being handled, fails as expired and writes nothing.
    void deactivate();

private:
    AssignmentReply run(const TimedAssignmentRequest& request, std::stop_token stop) const;
    // Throws the expired sentence unless active and before the expiry; the caller holds the lock.
    void checkCurrentLocked(const TimedAssignmentRequest& request) const;
    void checkCurrent(const TimedAssignmentRequest& request) const;
    AssignmentReply assign(const TimedAssignmentRequest& request, const AssignmentRequest::Assign& assign,
                           std::stop_token stop) const;
    AssignmentReply stopWithLetter(const TimedAssignmentRequest& request, const SessionID& session) const;
    AssignmentReply status() const;

    mutable std::mutex mutex_;
    bool active_ = true;
    std::shared_ptr<AgentStore> store_;
    std::vector<std::shared_ptr<HarnessAdapter>> adapters_;
    Preferences preferences_;
    WatchLedger ledger_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace glim::adapters
