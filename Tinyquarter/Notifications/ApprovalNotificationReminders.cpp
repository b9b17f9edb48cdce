/*
 * Runs the controller's reminders and its welcome-back notice. Each refresh feeds the visible
 * approvals to the schedule, which names the next date; a single timer waits for it, and wake
 * reads the store afresh before it delivers. A return of the owner is held in pendingReturn_ until
 * permission and a text are there, and status changes, handoffs and the permission answer all try
 * to post it.
 */
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Notifications/ApprovalNotificationController.hpp"
#include "Tinyquarter/Notifications/NotificationDigest.hpp"
#include "Tinyquarter/Notifications/WelcomeBackText.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <algorithm>

namespace glim::app {
namespace {

const sys::Log log("notifications");

// A wake further off wakes after this, finds nothing due and sleeps again.
constexpr double longestSleep = 3600;

ApprovalReminderView reminderView(const Snapshot& snapshot) {
    // sessionInfo refers to the snapshot and returns pointers into it, so the snapshot must
    // outlive the view.
    return ApprovalReminderView{
        .ownerStatus = snapshot.ownerStatus,
        .generatedAt = snapshot.generatedAt,
        .approvals = snapshot.approvals,
        .sessionInfo = [&snapshot](const SessionID& session) -> const SessionInfo* {
            for (const auto& agent : snapshot.agents) {
                if (agent->id == session) return &agent->info;
            }
            return nullptr;
        },
    };
}

bool effectiveMinutes(const ApprovalReminderPreferences& preferences) {
    return preferences.enabled && preferences.hasValidMinutes();
}

}  // namespace

void ApprovalNotificationController::refreshReminders(const Snapshot& snapshot) {
    const Snapshot visible = visibleSnapshot(snapshot, false, liveAlerts_);
    reminders_.update(reminderView(visible), d_.reminderPreferences, d_.clock->now());
    // A delivered reminder stands while at least one approval it covered still waits. If it
    // covered a and b, answering a leaves it; answering b as well cancels it.
    const bool stillReminded = std::any_of(
        visible.approvals.begin(), visible.approvals.end(),
        [&](const ApprovalRequest& approval) { return remindedApprovals_.contains(approval.id); });
    if (visible.ownerStatus == OwnerStatus::available && effectiveMinutes(d_.reminderPreferences) &&
        stillReminded) {
        scheduleReminderWake();
        return;
    }
    remindedApprovals_.clear();
    reminderDelivery_->cancel();
    scheduleReminderWake();
}

void ApprovalNotificationController::scheduleReminderWake() {
    const std::optional<Date> next = reminders_.nextReminderDate();
    // An unchanged date keeps the running timer, so frequent snapshots do not restart it.
    if (next == reminderWake_) return;
    reminderTimer_.reset();
    reminderWake_ = next;
    if (!next) return;
    // A date already past gives 0 and fires at once; one 7200 s away sleeps 3600 s, and wake then
    // schedules the rest.
    const double seconds = std::clamp(
        next->secondsSinceReferenceDate - d_.clock->now().secondsSinceReferenceDate, 0.0, longestSleep);
    reminderTimer_ = d_.timers->deadline(seconds, [this, guard = QPointer<QObject>(this)] {
        if (guard) wake();
    });
}

MainTask ApprovalNotificationController::wake() {
    const std::optional<Date> wakeFor = reminderWake_;
    // The worker holds its own share of the store and touches no member.
    auto reading = offMain(this, [store = d_.store] { return store->snapshot(); });
    const Snapshot snapshot = co_await reading;
    // Rescheduled or reset while the store was read.
    if (reminderWake_ != wakeFor) co_return;
    // Cleared before rescheduling: the same date would otherwise look already scheduled, although
    // its timer has fired.
    reminderWake_.reset();
    reminderTimer_.reset();
    const Snapshot visible = visibleSnapshot(snapshot, false, liveAlerts_);
    const auto due = reminders_.dueReminder(reminderView(visible), d_.reminderPreferences);
    scheduleReminderWake();
    if (!due) co_return;
    remindedApprovals_.clear();
    for (const ApprovalRequest& approval : visible.approvals) remindedApprovals_.insert(approval.id);
    reminderDelivery_->deliver(due->title, due->body);
}

void ApprovalNotificationController::applyAwayHandoffs(const AwayHandoffSnapshot& handoffs) {
    latestHandoffs_ = handoffs;
    // An update without an active episode keeps the last id, which is still needed to count that
    // episode's handoffs on the return.
    if (handoffs.activeEpisodeID) currentAwayEpisodeID_ = handoffs.activeEpisodeID;
    postWelcomeBackIfDue();
}

void ApprovalNotificationController::trackOwnerStatus(const Snapshot& snapshot) {
    const OwnerStatus previous = previousOwnerStatus_;
    previousOwnerStatus_ = snapshot.ownerStatus;
    // Leaving again drops a return not yet announced and allows a new notice next time.
    if (snapshot.ownerStatus != OwnerStatus::available) {
        welcomeBackPosted_ = false;
        pendingReturn_.reset();
        if (snapshot.ownerStatus == OwnerStatus::away)
            currentAwayEpisodeID_ = latestHandoffs_.activeEpisodeID;
        return;
    }
    if (previous == OwnerStatus::away || previous == OwnerStatus::off) {
        pendingReturn_ = PendingReturn{previous, snapshot, currentAwayEpisodeID_};
        postWelcomeBackIfDue();
    }
}

void ApprovalNotificationController::postWelcomeBackIfDue() {
    if (!authorised_ || welcomeBackPosted_ || !pendingReturn_) return;
    std::size_t handoffCount = 0;
    if (pendingReturn_->episodeID) {
        // Counts the records of the episode that ended: for E1, E1, E2 and a return from E1, the
        // count is 2.
        handoffCount = static_cast<std::size_t>(std::count_if(
            latestHandoffs_.records.begin(), latestHandoffs_.records.end(),
            [&](const AwayHandoff& record) { return record.episodeID == *pendingReturn_->episodeID; }));
    }
    const auto text = welcomeBackText(pendingReturn_->previous, pendingReturn_->current, handoffCount);
    // Without a text the return stays pending, so a later handoff update can still announce it.
    if (!text) return;
    welcomeBackPosted_ = true;
    pendingReturn_.reset();
    currentAwayEpisodeID_.reset();
    postWelcomeBack(text->title, text->body);
}

void ApprovalNotificationController::postWelcomeBack(const std::string& title, const std::string& body) {
    // The prefix differs from the plan's, so postEntries does not sweep this notice away as
    // unplanned.
    desktop::NotificationRequest request{
        .identifier = std::string(welcomeBackPrefix) + notificationDigest(body),
        .title = title,
        .body = body,
        .categoryIdentifier = std::string(categoryIdentifier(ApprovalNotificationPlan::Category::summary)),
        .sound = d_.soundEnabled,
    };
    d_.center->add(std::move(request), [](std::optional<std::string> error) {
        if (error) log.warning("could not schedule the return notification: {}", *error);
    });
}

}  // namespace glim::app
