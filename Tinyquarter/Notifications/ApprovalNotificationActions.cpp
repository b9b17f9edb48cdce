/*
 * Carries the user's answer on a notification to the approval queue and reports a decision that
 * was refused. handleResponse sends Approve and Deny to decide, and View or the default action to
 * view. decide passes its outcome to tellRefusal, which posts a notification or falls back to
 * view. `refusals_` maps each such approval to its notification's identifier until the approval
 * stops waiting or posting fails. Queue work runs through offMain and is awaited.
 */
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Notifications/ApprovalNotificationController.hpp"
#include "Tinyquarter/Notifications/NotificationDigest.hpp"
#include "Tinyquarter/Notifications/RefusalText.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <algorithm>

namespace glim::app {
namespace {

const sys::Log log("notifications");

}  // namespace

void ApprovalNotificationController::registerCategories() {
    using Plan = ApprovalNotificationPlan;
    // These identifiers are the ones handleResponse compares with; a button registered under
    // another one would be ignored there.
    const desktop::NotificationAction approve{std::string(approveAction), "Approve"};
    const desktop::NotificationAction deny{std::string(denyAction), "Deny"};
    const desktop::NotificationAction view{std::string(viewAction), "View"};
    d_.center->setCategories({
        {std::string(categoryIdentifier(Plan::Category::actionable)), {approve, deny, view}},
        {std::string(categoryIdentifier(Plan::Category::viewOnly)), {view}},
        {std::string(categoryIdentifier(Plan::Category::summary)), {view}},
    });
}

void ApprovalNotificationController::handleResponse(const desktop::NotificationResponse& response) {
    const std::optional<ApprovalID> approval =
        response.approvalID ? std::optional(ApprovalID{*response.approvalID}) : std::nullopt;
    if (response.actionIdentifier == approveAction || response.actionIdentifier == denyAction) {
        // Without an approval ID there is nothing to decide and the press has no effect. View
        // still works without one and just selects nothing.
        if (approval) decide(*approval, response.actionIdentifier == approveAction);
    } else if (response.actionIdentifier == viewAction ||
               response.actionIdentifier == desktop::NotificationResponse::defaultAction) {
        view(approval);
    }
}

MainTask ApprovalNotificationController::decide(ApprovalID approval, bool approve) {
    // The lambda holds its own copies and does not capture the controller, so the queue work does
    // not touch the controller's members.
    auto deciding =
        offMain(this, [queue = d_.queue, approval, approve]() -> std::optional<ResolutionOutcome> {
            // The request is looked up in a freshly read queue, since it may have been settled
            // after the notification was shown. Items that are not approvals give a null request
            // and are passed over.
            for (const QueueItem& item : queue->refresh()) {
                const ApprovalRequest* request = item.request.approvalRequest();
                if (request == nullptr || request->id != approval) continue;
                const ApprovalDecision decision =
                    approve ? ApprovalDecision{ApprovalDecision::Approve{}}
                            : ApprovalDecision{
                                  ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}};
                return queue->decide(item, decision, ResolutionRoute::notification);
            }
            return std::nullopt;
        });
    const std::optional<ResolutionOutcome> outcome = co_await deciding;
    // The request was no longer in the queue, so there is no outcome to tell and no notification
    // is posted.
    if (!outcome) co_return;
    if (const auto* failed = std::get_if<ResolutionOutcome::Failed>(&outcome->value)) {
        log.warning("a decision from a notification did not go through: {}", failed->text);
    }
    tellRefusal(approval, *outcome, approve);
}

void ApprovalNotificationController::tellRefusal(const ApprovalID& approval, const ResolutionOutcome& outcome,
                                                 bool approving) {
    const std::optional<RefusalText> text = refusalText(outcome, approving);
    if (!text) return;
    const std::optional<std::vector<std::string>> capabilities = d_.center->serverCapabilities();
    // The refusal needs its View button, so a server known to lack "actions" leads straight to the
    // queue, as does missing authorisation. An absent capability list does not count as lacking
    // them, and the notification is tried.
    if (!authorised_ || (capabilities && std::find(capabilities->begin(), capabilities->end(), "actions") ==
                                             capabilities->end())) {
        view(approval);
        return;
    }
    const std::string identifier = std::string(refusalPrefix) + notificationDigest(approval.rawValue);
    // Recorded before the notification is added, so the failure callback finds the entry to erase
    // however soon it runs.
    refusals_[approval] = identifier;
    // Its View opens the queue on the request, where it can be decided.
    d_.center->add(
        {.identifier = identifier,
         .title = text->title,
         .body = text->body,
         .categoryIdentifier = std::string(categoryIdentifier(ApprovalNotificationPlan::Category::summary)),
         .sound = d_.soundEnabled,
         .approvalID = approval.rawValue},
        [this, guard = QPointer<QObject>(this), approval](std::optional<std::string> error) {
            // The callback may come after the controller is destroyed. The guard is null by then,
            // and `this` must not be used.
            if (!error || !guard) return;
            log.warning("could not show why a decision from a notification did not go through: {}", *error);
            refusals_.erase(approval);
            view(approval);
        });
}

void ApprovalNotificationController::withdrawSettledRefusals(const Snapshot& snapshot) {
    std::vector<std::string> settled;
    // Drops the entries whose approval is no longer in the snapshot and collects their identifiers
    // for one removal. With refusals for A and B and only B still waiting, A's notification is
    // withdrawn and B's stays.
    std::erase_if(refusals_, [&](const auto& entry) {
        const bool waits =
            std::any_of(snapshot.approvals.begin(), snapshot.approvals.end(),
                        [&](const ApprovalRequest& request) { return request.id == entry.first; });
        if (!waits) settled.push_back(entry.second);
        return !waits;
    });
    if (!settled.empty()) remove(settled);
}

MainTask ApprovalNotificationController::view(std::optional<ApprovalID> approval) {
    auto selecting = offMain(this, [queue = d_.queue, approval] {
        // Refreshed before selecting, so the selection is made against the current requests.
        queue->refresh();
        if (approval) queue->select(PendingRequestID{*approval});
    });
    co_await selecting;
    // Runs after the await, so the request is already selected when the view is opened.
    if (d_.onView) d_.onView();
}

}  // namespace glim::app
