/*
 * Applies the owner's status everywhere it matters: in memory, in the saved file, in the away
 * hand-offs, in the agent store and in the queue's rules. It then answers pending requests, or
 * hands them back to their harness, as the status demands. Restoring loads the saved status and
 * starts a background watch, which reacts to the store's snapshots so that later requests are
 * handled too. Callers and the watch can work at the same time: a set of ids in flight keeps them
 * off the same request, and the current status is read again between requests so that a change
 * stops outdated work.
 */
#include "GlimCore/OwnerStatus/OwnerStatusController.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "GlimCore/OwnerStatus/OwnerStatusFile.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimSystem/Log/Log.hpp"

namespace glim {
namespace {

const sys::Log statusLog("owner-status");

std::string capitalised(std::string_view word) {
    std::string text(word);
    // toupper is undefined for negative values, which a plain char can hold, hence the cast.
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string notSavedMessage(OwnerStatus status, std::string_view description) {
    return fmt::format("{} is active, but owner status was not saved: {}. Reselect {} to retry.",
                       capitalised(toString(status)), description, toString(status));
}

// Used when something other than a regular file is in the way: selecting the status again cannot
// succeed until that is removed.
std::string blockedMessage(OwnerStatus status, std::string_view description) {
    return fmt::format("{} is active, but owner status was not saved: {}. Remove it, then reselect {}.",
                       capitalised(toString(status)), description, toString(status));
}

}  // namespace

// Marks one request as being handled for as long as it lives; claimed() is false when another
// caller already handles it.
class OwnerStatusController::InFlight {
public:
    // Insertion tells whether the id was new, so testing and claiming are one step under the lock
    // and two threads cannot both claim a request.
    InFlight(OwnerStatusController& controller, PendingRequestID id)
        : controller_(controller), id_(std::move(id)) {
        std::lock_guard lock(controller_.mutex_);
        claimed_ = controller_.inFlight_.insert(id_).second;
    }
    // Only the holder of the claim erases the id; otherwise a caller that lost would release the
    // winner's claim.
    ~InFlight() {
        if (!claimed_) return;
        std::lock_guard lock(controller_.mutex_);
        controller_.inFlight_.erase(id_);
    }
    // A copy would erase the same id a second time, perhaps after another caller had claimed it.
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

    bool claimed() const { return claimed_; }

private:
    OwnerStatusController& controller_;
    PendingRequestID id_;
    bool claimed_ = false;
};

OwnerStatus OwnerStatusController::StatusBox::get() const {
    std::lock_guard lock(mutex_);
    return stored_;
}

void OwnerStatusController::StatusBox::set(OwnerStatus status) {
    std::lock_guard lock(mutex_);
    stored_ = status;
}

OwnerStatusController::OwnerStatusController(std::shared_ptr<AgentStore> store,
                                             std::shared_ptr<ApprovalQueue> queue,
                                             Configuration configuration, std::string stateDirectory,
                                             std::shared_ptr<AwayHandoffFollower> awayHandoffs,
                                             PersistenceWriter persistenceWriter,
                                             std::shared_ptr<const Clock> clock)
    : store_(std::move(store)),
      queue_(std::move(queue)),
      configuration_(std::move(configuration)),
      stateDirectory_(std::move(stateDirectory)),
      awayHandoffs_(std::move(awayHandoffs)),
      persistenceWriter_(std::move(persistenceWriter)),
      clock_(std::move(clock)) {}

// The watch uses this object, so it has to end before the members are destroyed.
OwnerStatusController::~OwnerStatusController() {
    stopWatching();
}

OwnerStatus OwnerStatusController::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void OwnerStatusController::writeStatus(OwnerStatus status, const std::string& directory) {
    OwnerStatusFile::write(status, directory);
}

// Sets both copies of the status: status_ for status(), and the box for the providers and for the
// checks that stop outdated work. Callers hold changeMutex_, so two changes cannot interleave
// between the two.
void OwnerStatusController::takeStatus(OwnerStatus status) {
    {
        std::lock_guard lock(mutex_);
        status_ = status;
    }
    currentStatus_->set(status);
}

// A failure is logged with the caller's prefix and goes no further, so the rest of a status change
// still happens. Without a hand-off store this does nothing.
void OwnerStatusController::followHandoffs(OwnerStatus status, std::string_view failure) const {
    if (!awayHandoffs_) return;
    try {
        awayHandoffs_->followOwnerStatus(status, clock_->now());
    } catch (const std::exception& error) {
        statusLog.error("{}{}", failure, error.what());
    }
}

// The provider captures the box and not the controller, and reads the status at the time of each
// call.
ApprovalRuleStore::StatusProvider OwnerStatusController::ruleStatusProvider() const {
    return [box = currentStatus_] { return box->get(); };
}

void OwnerStatusController::restore() {
    {
        std::lock_guard change(changeMutex_);
        const OwnerStatusFile::Reading saved = OwnerStatusFile::read(stateDirectory_);
        takeStatus(saved.status);
        followHandoffs(saved.status, "Away handoff episode could not be restored: ");
        store_->setOwnerStatus(saved.status, saved.message);
        // After a failed reading rules stay unavailable until the owner picks a status.
        if (!saved.message) queue_->setRuleStatusProvider(ruleStatusProvider());
    }
    // Started last, so that the watch finds the restored status in place; with the old one,
    // answerPending() would take the snapshot's status for outdated and return.
    startWatching();
}

void OwnerStatusController::setStatus(OwnerStatus status) {
    {
        // Held over the whole change, so that two quick selections cannot leave the file with one
        // status and the store with the other.
        std::lock_guard change(changeMutex_);
        // Takes effect before saving, so a failed save leaves the choice active. It also makes
        // answering under the previous status stop at its next check.
        takeStatus(status);
        std::optional<std::string> message;
        try {
            // Both handlers turn a failed save into a message for the store, and the steps after
            // them still run.
            persistenceWriter_(status, stateDirectory_);
        } catch (const OwnerStatusFile::NotARegularFileError& error) {
            message = blockedMessage(status, error.what());
        } catch (const std::exception& error) {
            message = notSavedMessage(status, error.what());
        }
        followHandoffs(status, "Away handoff episode could not follow owner status: ");
        store_->setOwnerStatus(status, std::move(message));
        // Needed here as well, because restore() sets no provider after a failed reading; choosing
        // a status makes the rules available again, even if saving it failed.
        queue_->setRuleStatusProvider(ruleStatusProvider());
    }
    // Runs after the change lock is released, so a new selection need not wait until all requests
    // are answered.
    answerPending(status);
}

void OwnerStatusController::setPassthrough(const SessionID& session, bool on) {
    // Pass-through can be turned on only while the owner is available, but turned off under any
    // status.
    if (on && currentStatus_->get() != OwnerStatus::available) return;
    store_->setPassthrough(session, on);
    // Requests that are already waiting are handed back now, without waiting for the watch.
    if (on) passThroughSessions();
}

void OwnerStatusController::startWatching() {
    // Subscribed before the old watch ends, so no snapshot is lost between the two. They may
    // overlap for a moment, when InFlight keeps them from sharing a request.
    auto snapshots =
        std::make_shared<AsyncStream<Snapshot>::Stream>(store_->subscribe(BufferingPolicy::unbounded()));
    std::optional<Task> replaced;
    {
        std::lock_guard lock(watchMutex_);
        replaced = std::move(watchTask_);
        watchTask_.emplace([this, snapshots](std::stop_token stop) { watch(stop, *snapshots); });
    }
    // Joined outside the lock: the old watch may be in the middle of answering.
    replaced.reset();
}

void OwnerStatusController::stopWatching() {
    std::optional<Task> stopped;
    {
        std::lock_guard lock(watchMutex_);
        stopped = std::move(watchTask_);
        // Moving from an optional leaves it holding a moved-from task; the reset is what records
        // that there is no watch.
        watchTask_.reset();
    }
    stopped.reset();
}

void OwnerStatusController::watch(const std::stop_token& stop, AsyncStream<Snapshot>::Stream& snapshots) {
    // Snapshots that arrive while one is handled wait in the stream.
    while (std::optional<Snapshot> snapshot = snapshots.next(stop)) {
        // Caught per snapshot, so one failure does not end the watch.
        try {
            handle(*snapshot);
        } catch (const std::exception& error) {
            statusLog.error("Owner status could not act on a snapshot: {}", error.what());
        }
    }
}

// The snapshot may have waited in the stream while the status changed. The functions called here
// therefore compare with the current status again: an old "away" snapshot handled after a return
// to "available" answers nothing.
void OwnerStatusController::handle(const Snapshot& snapshot) {
    switch (snapshot.ownerStatus) {
        case OwnerStatus::available:
            // passThroughSessions() builds a new snapshot and refreshes the queue, so it is called
            // only if some agent needs it.
            if (std::any_of(snapshot.agents.begin(), snapshot.agents.end(),
                            [](const Agent& agent) { return agent.isPassthrough; })) {
                passThroughSessions();
            }
            return;
        case OwnerStatus::busy:
            return;
        case OwnerStatus::away:
        case OwnerStatus::off:
            answerPending(snapshot.ownerStatus);
            return;
    }
}

void OwnerStatusController::passThroughSessions() {
    if (currentStatus_->get() != OwnerStatus::available) return;
    // Taken anew because the one that woke the watch may be old, and setPassthrough() calls this
    // with none at all.
    const Snapshot snapshot = store_->makeSnapshot(clock_->now());
    std::set<SessionID> sessions;
    for (const Agent& agent : snapshot.agents) {
        if (agent.isPassthrough) sessions.insert(agent.id);
    }
    if (sessions.empty()) return;
    for (const QueueItem& item : queue_->refresh()) {
        const SessionID& session = item.request.session();
        if (!sessions.contains(session)) continue;
        // A request nobody here holds is already being asked in the harness's own prompt: there
        // is nothing to hand back, and its harness has not refused anything.
        if (!item.request.answerable()) continue;
        // Handing back a request can take time, so the status is checked again before each one.
        if (currentStatus_->get() != OwnerStatus::available) return;
        // The claim lasts until the end of this turn of the loop, so it also covers the handling
        // of the outcome.
        const InFlight handling(*this, item.request.id());
        if (!handling.claimed()) continue;
        // A harness that cannot take a request back ends pass-through for its session.
        const ResolutionOutcome outcome = queue_->passThroughPending(item);
        if (std::holds_alternative<ResolutionOutcome::ResolutionUnavailable>(outcome.value) ||
            std::holds_alternative<ResolutionOutcome::Failed>(outcome.value)) {
            store_->setPassthrough(session, false);
        }
    }
}

void OwnerStatusController::setStandingInstructions(
    std::map<std::string, StandingInstructions> instructions) {
    const std::scoped_lock lock(configurationMutex_);
    configuration_.standingInstructions = std::move(instructions);
}

void OwnerStatusController::answerPending(OwnerStatus status) {
    // Only statuses that decline requests get past this, and only while they are still current.
    if (!declines(status) || currentStatus_->get() != status) return;
    for (const QueueItem& item : queue_->refresh()) {
        // A change of status in the middle of the queue leaves the remaining requests to the new
        // status.
        if (currentStatus_->get() != status) return;
        if (!item.canResolveHere) continue;
        const InFlight handling(*this, item.request.id());
        if (!handling.claimed()) continue;
        // An answer that fails is tried again when a later snapshot still shows the request.
        const Configuration configuration = [this] {
            // Copied for each request, so new standing instructions apply from the next one on and
            // the lock is not held while the queue answers.
            const std::scoped_lock lock(configurationMutex_);
            return configuration_;
        }();
        queue_->answerByStatus(item, status, configuration);
    }
}

// The status is read when the prompt is asked for, not when the provider is made, so one provider
// follows later changes: it gives the prompt while the owner is away and nothing otherwise.
CompletionHandoffPolicy::PromptForSettlement OwnerStatusController::handoffPromptProvider() const {
    return [box = currentStatus_](const SessionID&) -> std::optional<std::string> {
        if (box->get() != OwnerStatus::away) return std::nullopt;
        return std::string(CompletionHandoff::prompt);
    };
}

CompletionHandoffPolicy OwnerStatusController::completionHandoffPolicy() const {
    return CompletionHandoffPolicy(handoffPromptProvider());
}

}  // namespace glim
