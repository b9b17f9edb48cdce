#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"
#include "GlimCore/OwnerStatus/AwayHandoffFollower.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Rules/ApprovalRuleStore.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim {

class AgentStore;

// Keeps the owner's status, saves it in the state directory and hands it to the agent store,
// the queue's rules and the away hand-off store. One task watches the store's snapshots: while
// the owner is available it passes back the requests of sessions in pass-through mode; while away
// or off it has the queue answer each new pending request once, in the owner's name. No status
// ever approves.
//
// Public functions are thread-safe. Status changes (restore, setStatus) are applied one at a
// time in the order they arrive, so a change never goes stale halfway; the answers they start
// run after that, so a later change never waits for them, and re-read the status before every
// request. No lock of the controller's state is held while it calls the store, the queue, the
// hand-off store or the disk.
class OwnerStatusController {
public:
    // The current status for closures that must answer at once on any thread: the rules' status
    // provider and the hand-off prompt.
    class StatusBox {
    public:
        OwnerStatus get() const;
        void set(OwnerStatus status);

    private:
        mutable std::mutex mutex_;
        OwnerStatus stored_ = OwnerStatus::available;
    };

    // Saves the status in the directory; throws when it could not.
    using PersistenceWriter = std::function<void(OwnerStatus, const std::string& directory)>;

    // Starts available, not watching. Without a hand-off store there is nothing to follow.
    OwnerStatusController(std::shared_ptr<AgentStore> store, std::shared_ptr<ApprovalQueue> queue,
                          Configuration configuration, std::string stateDirectory,
                          std::shared_ptr<AwayHandoffFollower> awayHandoffs,
                          PersistenceWriter persistenceWriter = &writeStatus,
                          std::shared_ptr<const Clock> clock = Clock::system());
    // Stops the watch and waits for it.
    ~OwnerStatusController();

    OwnerStatusController(const OwnerStatusController&) = delete;
    OwnerStatusController& operator=(const OwnerStatusController&) = delete;

    OwnerStatus status() const;

    // The default writer: the owner-status file (OwnerStatusFile::write).
    static void writeStatus(OwnerStatus status, const std::string& directory);

    // Once after creation: takes the saved status without writing the file, hands it on and
    // starts watching. A file that does not read leaves the owner available with the message in
    // the store, and rules unavailable until the owner picks a status.
    void restore();
    // Saves the status, follows it in the hand-off store, hands it to the store and the rules,
    // then answers what is pending when it declines. A failed save keeps the status in force and
    // tells the owner to choose it again.
    void setStatus(OwnerStatus status);
    // The owner's own standing instructions from now on, for every later answer in their name.
    void setStandingInstructions(std::map<std::string, StandingInstructions> instructions);
    // Switching on needs the owner available, and then passes back what the session has pending.
    void setPassthrough(const SessionID& session, bool on);

    // Replaces any running watch; the stream's first snapshot is the store's current one.
    void startWatching();
    void stopWatching();

    // While available: hands each queued request of a session in pass-through mode back to its
    // harness; a harness that cannot take one ends pass-through for its session.
    void passThroughSessions();
    // While the status is still `status` and declines: has the queue answer every request it can
    // answer here. A request already being answered is skipped.
    void answerPending(OwnerStatus status);

    // The hand-off prompt while the owner is away, else none; for any session, from any thread.
    CompletionHandoffPolicy::PromptForSettlement handoffPromptProvider() const;
    CompletionHandoffPolicy completionHandoffPolicy() const;

private:
    class InFlight;

    void takeStatus(OwnerStatus status);
    void followHandoffs(OwnerStatus status, std::string_view failure) const;
    ApprovalRuleStore::StatusProvider ruleStatusProvider() const;
    void watch(const std::stop_token& stop, AsyncStream<Snapshot>::Stream& snapshots);
    void handle(const Snapshot& snapshot);

    const std::shared_ptr<AgentStore> store_;
    const std::shared_ptr<ApprovalQueue> queue_;
    mutable std::mutex configurationMutex_;
    Configuration configuration_;
    const std::string stateDirectory_;
    const std::shared_ptr<AwayHandoffFollower> awayHandoffs_;
    const PersistenceWriter persistenceWriter_;
    const std::shared_ptr<const Clock> clock_;
    const std::shared_ptr<StatusBox> currentStatus_ = std::make_shared<StatusBox>();

    // Held through one status change, so changes apply in arrival order.
    std::mutex changeMutex_;

    mutable std::mutex mutex_;
    OwnerStatus status_ = OwnerStatus::available;
    // Requests being passed through or answered right now.
    std::set<PendingRequestID> inFlight_;

    std::mutex watchMutex_;
    std::optional<Task> watchTask_;
};

}  // namespace glim
