#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Notifications/ApprovalNotificationController.hpp"
#include "Tinyquarter/Shell/MainTask.hpp"

namespace glim::app {
namespace {

const sys::Log log("notifications");

}  // namespace

void ApprovalNotificationController::registerCategories() {
    using Plan = ApprovalNotificationPlan;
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
        if (approval) decide(*approval, response.actionIdentifier == approveAction);
    } else if (response.actionIdentifier == viewAction ||
               response.actionIdentifier == desktop::NotificationResponse::defaultAction) {
        view(approval);
    }
}

MainTask ApprovalNotificationController::decide(ApprovalID approval, bool approve) {
    auto deciding = offMain(this, [queue = d_.queue, approval, approve]() -> std::optional<ResolutionOutcome> {
        for (const QueueItem& item : queue->refresh()) {
            const ApprovalRequest* request = item.request.approvalRequest();
            if (request == nullptr || request->id != approval) continue;
            const ApprovalDecision decision =
                approve ? ApprovalDecision{ApprovalDecision::Approve{}}
                        : ApprovalDecision{ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}};
            return queue->decide(item, decision, ResolutionRoute::notification);
        }
        return std::nullopt;
    });
    const std::optional<ResolutionOutcome> outcome = co_await deciding;
    if (!outcome) co_return;
    if (const auto* failed = std::get_if<ResolutionOutcome::Failed>(&outcome->value)) {
        log.warning("a decision from a notification did not go through: {}", failed->text);
    }
}

MainTask ApprovalNotificationController::view(std::optional<ApprovalID> approval) {
    auto selecting = offMain(this, [queue = d_.queue, approval] {
        queue->refresh();
        if (approval) queue->select(PendingRequestID{*approval});
    });
    co_await selecting;
    if (d_.onView) d_.onView();
}

}  // namespace glim::app
