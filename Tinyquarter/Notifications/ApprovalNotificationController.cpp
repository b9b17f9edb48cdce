/*
 * Keeps the notification centre in step with the approvals that wait. A snapshot enters through
 * applySnapshot, which remembers it and, once permission is granted, refreshes the reminders and
 * hands it to plan. Requests not yet judged are assessed off the GUI thread; finishPlan then
 * builds the wanted entries, postEntries compares them with what the centre holds, and postNext
 * adds the rest one by one. The stages share generation_: one that finds a newer number than its
 * own stops. They also share submitted_, the identifiers taken to be with the centre, so an entry
 * already there is not added twice.
 */
#include "Tinyquarter/Notifications/ApprovalNotificationController.hpp"

#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <algorithm>

namespace glim::app {
namespace {

const sys::Log log("notifications");

// A text shorter than the prefix is simply unequal, since substr cuts the length to what is there.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The pointer leads into the snapshot's own agent, so it must not be kept beyond the snapshot. It
// is null when no agent has this session.
const Agent* agentOf(const Snapshot& snapshot, const SessionID& session) {
    for (const auto& agent : snapshot.agents) {
        if (agent->id == session) return &*agent;
    }
    return nullptr;
}

}  // namespace

// The later initialisers read d_ and not the parameter, which has been moved from by then. This
// relies on d_ being declared ahead of reminders_ and reminderDelivery_.
ApprovalNotificationController::ApprovalNotificationController(Dependencies dependencies)
    : d_(std::move(dependencies)),
      reminders_(d_.dwellSeconds),
      reminderDelivery_(std::make_shared<ApprovalReminderDelivery>(d_.center)) {
    // The centre outlives a paused controller; the guard keeps it from calling into a gone one.
    d_.center->setResponseHandler(
        [this, guard = QPointer<QObject>(this)](const desktop::NotificationResponse& response) {
            if (guard) handleResponse(response);
        });
    registerCategories();
}

void ApprovalNotificationController::requestAuthorization() {
    d_.center->requestAuthorization(
        [this, guard = QPointer<QObject>(this)](bool granted, std::optional<std::string> error) {
            if (!guard) return;
            // A grant that arrives together with an error counts as a refusal.
            authorised_ = granted && !error;
            if (error) log.warning("notification permission request failed: {}", *error);
            if (!authorised_) {
                log.notice("notifications are disabled; the strip and approval surfaces remain available");
                return;
            }
            // A return to available seen before this answer is still held in pendingReturn_,
            // because posting needs permission; this is its first chance to go out.
            postWelcomeBackIfDue();
            if (!latestSnapshot_) return;
            // A copy is passed because applySnapshot assigns latestSnapshot_; handing it the
            // member itself would make its argument the very object it overwrites.
            applySnapshot(Snapshot(*latestSnapshot_));
            // applySnapshot withdraws only on the step away from available. That step may have
            // been tracked before permission came, so the withdrawal is made here explicitly.
            if (latestSnapshot_ && latestSnapshot_->ownerStatus != OwnerStatus::available) {
                withdrawPendingApprovalNotifications();
            }
        });
}

void ApprovalNotificationController::applySnapshot(const Snapshot& snapshot) {
    latestSnapshot_ = snapshot;
    withdrawSettledRefusals(snapshot);
    // Drops reviewed ids whose approval no longer waits, so the set does not grow with approvals
    // long gone.
    if (!liveAlerts_.reviewed.empty()) {
        std::erase_if(liveAlerts_.reviewed, [&](const ApprovalID& id) {
            return std::none_of(snapshot.approvals.begin(), snapshot.approvals.end(),
                                [&](const ApprovalRequest& approval) { return approval.id == id; });
        });
    }
    // Read before trackOwnerStatus overwrites it; the test further down needs the status of the
    // snapshot before this one.
    const OwnerStatus previous = previousOwnerStatus_;
    trackOwnerStatus(snapshot);
    if (!authorised_) return;
    refreshReminders(snapshot);
    // The number rises before the owner check, so an owner who leaves also stops a plan or a chain
    // of additions still under way.
    const std::uint64_t generation = ++generation_;
    if (snapshot.ownerStatus != OwnerStatus::available) {
        // Available then away withdraws once; away then away does nothing more, as no plan runs in
        // between.
        if (previous == OwnerStatus::available) withdrawPendingApprovalNotifications();
        return;
    }
    plan(snapshot, generation);
}

bool ApprovalNotificationController::keepFirstCovered() const {
    return d_.reminderPreferences.enabled && d_.reminderPreferences.hasValidMinutes();
}

// Judging a request reads the disk, so it runs off the GUI thread, once per waiting request and
// folder pair; a pass that a newer one overtook meanwhile is dropped.
void ApprovalNotificationController::plan(const Snapshot& snapshot, std::uint64_t generation) {
    Snapshot visible = visibleSnapshot(snapshot, keepFirstCovered(), liveAlerts_);
    // The cache follows the visible approvals: one that disappears loses its assessment and is
    // judged afresh should it come back.
    std::erase_if(assessed_, [&](const auto& entry) {
        return std::none_of(visible.approvals.begin(), visible.approvals.end(),
                            [&](const ApprovalRequest& approval) { return approval.id == entry.first; });
    });
    std::vector<Assessed> missing;
    for (const ApprovalRequest& approval : visible.approvals) {
        const Agent* agent = agentOf(visible, approval.session);
        Assessed wanted{approval,
                        agent ? std::optional(agent->info.workingDirectory) : std::nullopt,
                        agent ? agent->info.repositoryRoot : std::nullopt,
                        {}};
        const auto found = assessed_.find(approval.id);
        // An id alone is not enough to reuse a judgement. If the request's content or either
        // folder has changed, it goes to the classifier again.
        if (found != assessed_.end() && found->second.request == wanted.request &&
            found->second.workingDirectory == wanted.workingDirectory &&
            found->second.repositoryRoot == wanted.repositoryRoot) {
            continue;
        }
        missing.push_back(std::move(wanted));
    }
    // With every judgement cached, the plan is finished within this same call and no task is
    // started.
    if (missing.empty()) {
        finishPlan(visible, generation);
        return;
    }
    // The lambda captures nothing on purpose: it is a temporary that ends with this statement,
    // while its coroutine may run on. Parameters are kept in the coroutine's frame, so all it
    // needs comes in that way.
    [](ApprovalNotificationController* self, Snapshot visible, std::vector<Assessed> missing,
       std::uint64_t generation) -> MainTask {
        // The captures are taken before the work leaves this thread, so the worker uses its own
        // classifier, harnesses and requests and touches no member of the controller.
        auto assessing = offMain(self, [classifier = self->d_.classifier, harnesses = self->d_.harnesses,
                                        missing = std::move(missing)]() mutable {
            for (Assessed& item : missing) {
                const auto harness = harnesses.find(item.request.session.harness);
                const auto capabilities =
                    harness == harnesses.end() ? std::nullopt : harness->second.capabilities;
                item.assessment =
                    classifier.assess(item.request, capabilities, item.workingDirectory, item.repositoryRoot);
            }
            return missing;
        });
        std::vector<Assessed> done = co_await assessing;
        self->assessmentCount_ += done.size();
        for (Assessed& item : done) {
            // The id is copied out before the item holding it is moved into the map.
            const ApprovalID id = item.request.id;
            self->assessed_.insert_or_assign(id, std::move(item));
        }
        // Only the posting is dropped for an overtaken pass. Its judgements are already stored,
        // and the next plan reuses those that still match.
        if (self->generation_ != generation) co_return;
        self->finishPlan(visible, generation);
    }(this, std::move(visible), std::move(missing), generation);
}

void ApprovalNotificationController::finishPlan(const Snapshot& visible, std::uint64_t generation) {
    const auto assess = [this](const ApprovalRequest& request, const Agent*, const NotificationHarness*) {
        // A request without a cached judgement gets a default Assessment.
        const auto found = assessed_.find(request.id);
        return found == assessed_.end() ? RiskClassifier::Assessment{} : found->second.assessment;
    };
    auto entries = ApprovalNotificationPlan::make(visible, d_.harnesses, assess, d_.dwellSeconds).entries;
    std::set<std::string> planned;
    for (const auto& entry : entries) planned.insert(entry.identifier);
    // Withdraws what was submitted but is no longer wanted. When two waiting approvals become
    // three, the plan holds one summary, so both single notifications are removed here before the
    // summary is added.
    std::vector<std::string> stale;
    for (const std::string& identifier : submitted_) {
        if (!planned.contains(identifier)) stale.push_back(identifier);
    }
    if (!stale.empty()) {
        remove(stale);
        std::erase_if(submitted_,
                      [&](const std::string& identifier) { return !planned.contains(identifier); });
    }
    postEntries(std::move(entries), generation);
}

void ApprovalNotificationController::postEntries(std::vector<ApprovalNotificationPlan::Entry> entries,
                                                 std::uint64_t generation) {
    if (generation_ != generation) return;
    std::set<std::string> planned;
    for (const auto& entry : entries) planned.insert(entry.identifier);
    std::set<std::string> existing;
    // The centre is asked for both waiting and delivered notifications, since it may hold some
    // that submitted_ does not list. The prefix check leaves reminders of other kinds, such as the
    // welcome-back notice, alone.
    for (const auto& request : d_.center->pendingRequests()) {
        if (startsWith(request.identifier, ApprovalNotificationPlan::identifierPrefix))
            existing.insert(request.identifier);
    }
    for (const std::string& identifier : d_.center->deliveredIdentifiers()) {
        if (startsWith(identifier, ApprovalNotificationPlan::identifierPrefix)) existing.insert(identifier);
    }
    std::vector<std::string> unplanned;
    for (const std::string& identifier : existing) {
        if (!planned.contains(identifier)) unplanned.push_back(identifier);
    }
    if (!unplanned.empty()) remove(unplanned);
    std::erase_if(submitted_, [&](const std::string& identifier) { return !planned.contains(identifier); });
    // Adopts planned notifications the centre already has. With A and B planned and A and C in the
    // centre, C is removed above, A joins submitted_, and only B is left to add.
    for (const std::string& identifier : existing) {
        if (planned.contains(identifier)) submitted_.insert(identifier);
    }
    std::erase_if(entries, [&](const auto& entry) { return submitted_.contains(entry.identifier); });
    postNext(std::make_shared<std::vector<ApprovalNotificationPlan::Entry>>(std::move(entries)), 0,
             generation);
}

// One addition at a time: each waits for the answer to the one before.
void ApprovalNotificationController::postNext(
    std::shared_ptr<std::vector<ApprovalNotificationPlan::Entry>> entries, std::size_t index,
    std::uint64_t generation) {
    if (index >= entries->size() || generation_ != generation) return;
    const std::string identifier = (*entries)[index].identifier;
    d_.center->add(notificationRequest((*entries)[index]),
                   [this, guard = QPointer<QObject>(this), weakCenter = std::weak_ptr(d_.center), entries,
                    index, generation, identifier](std::optional<std::string> error) {
                       // Held weakly: the centre keeps this completion, and a cycle would keep it
                       // from closing its notifications at quit.
                       const auto center = weakCenter.lock();
                       if (!center) return;
                       // A failed identifier stays out of submitted_, so a later pass tries it
                       // again; the chain still moves on to the next entry.
                       if (error) {
                           log.warning("could not schedule approval notification: {}", *error);
                       } else if (!guard || !latestSnapshot_) {
                           // Reset while it was in flight: it must not outlive the reset.
                           center->removePending({identifier});
                           center->removeDelivered({identifier});
                       } else if (latestSnapshot_->ownerStatus != OwnerStatus::available) {
                           center->removePending({identifier});
                       } else {
                           // Recorded even if a newer pass has begun meanwhile, so that a later
                           // plan finds it here and can withdraw it when unwanted.
                           submitted_.insert(identifier);
                       }
                       if (guard) postNext(entries, index + 1, generation);
                   });
}

// Takes back only what has not been shown yet; delivered notifications stay. The identifiers also
// leave submitted_, otherwise the plan made on the owner's return would take them as posted and
// skip them.
void ApprovalNotificationController::withdrawPendingApprovalNotifications() {
    if (!latestSnapshot_ || latestSnapshot_->ownerStatus == OwnerStatus::available) return;
    std::vector<std::string> waiting;
    for (const auto& request : d_.center->pendingRequests()) {
        if (startsWith(request.identifier, ApprovalNotificationPlan::identifierPrefix)) {
            waiting.push_back(request.identifier);
            submitted_.erase(request.identifier);
        }
    }
    if (!waiting.empty()) d_.center->removePending(waiting);
}

desktop::NotificationRequest ApprovalNotificationController::notificationRequest(
    const ApprovalNotificationPlan::Entry& entry) const {
    desktop::NotificationRequest request{
        .identifier = entry.identifier,
        .title = entry.title,
        .body = entry.body,
        .categoryIdentifier = std::string(categoryIdentifier(entry.category)),
        .sound = d_.soundEnabled,
    };
    if (entry.approvalID) request.approvalID = entry.approvalID->rawValue;
    const double seconds =
        entry.deliverAt.secondsSinceReferenceDate - d_.clock->now().secondsSinceReferenceDate;
    // A delivery time 5 s ahead gives 5, one 0.04 s ahead is raised to 0.1, and one already
    // reached leaves the trigger unset.
    if (seconds > 0) request.triggerSeconds = std::max(seconds, 0.1);
    return request;
}

void ApprovalNotificationController::remove(const std::vector<std::string>& identifiers) {
    d_.center->removePending(identifiers);
    d_.center->removeDelivered(identifiers);
}

// Coverage decides what visibleSnapshot lets through, so the last snapshot is run again at once
// instead of waiting for the next.
void ApprovalNotificationController::updateLiveCoverage(std::set<PendingRequestID> covered) {
    liveAlerts_.covered = std::move(covered);
    if (latestSnapshot_) applySnapshot(Snapshot(*latestSnapshot_));
}

void ApprovalNotificationController::forgetAlert(const ApprovalID& approval) {
    if (!liveAlerts_.covered.contains(PendingRequestID{approval})) return;
    // A second call for the same approval inserts nothing and so starts no new pass.
    const bool added = liveAlerts_.reviewed.insert(approval).second;
    if (added && latestSnapshot_) applySnapshot(Snapshot(*latestSnapshot_));
}

void ApprovalNotificationController::updateReminderPreferences(
    const ApprovalReminderPreferences& preferences) {
    if (preferences == d_.reminderPreferences) return;
    d_.reminderPreferences = preferences;
    if (!authorised_ || !latestSnapshot_) return;
    // With covered requests the preferences also reach the plan through keepFirstCovered, so a
    // full pass is needed; otherwise refreshing the reminders is enough.
    if (!liveAlerts_.covered.empty())
        applySnapshot(Snapshot(*latestSnapshot_));
    else
        refreshReminders(*latestSnapshot_);
}

// Raising the generation stops plans and additions under way, and the empty latestSnapshot_ tells
// a late completion in postNext to take its notification back. Clearing reminderWake_ likewise
// makes a wake that is still reading the store give up. Permission is kept, so the next snapshot
// can post without asking again.
void ApprovalNotificationController::reset() {
    ++generation_;
    latestSnapshot_.reset();
    liveAlerts_ = {};
    reminderTimer_.reset();
    reminderWake_.reset();
    reminders_ = ApprovalReminderSchedule(d_.dwellSeconds);
    remindedApprovals_.clear();
    reminderDelivery_->cancel();
    if (!submitted_.empty()) remove({submitted_.begin(), submitted_.end()});
    submitted_.clear();
    for (const auto& [approval, identifier] : refusals_) remove({identifier});
    refusals_.clear();
}

}  // namespace glim::app
