/*
 * Filters a copy of the snapshot down to what notifications may show, leaving the caller's
 * snapshot untouched.
 */
#include "Tinyquarter/Notifications/VisibleSnapshot.hpp"

namespace glim::app {

Snapshot visibleSnapshot(const Snapshot& snapshot, bool keepFirstCovered, const LiveApprovalAlerts& alerts) {
    if (alerts.covered.empty() && alerts.reviewed.empty()) return snapshot;
    std::optional<ApprovalID> kept;
    if (keepFirstCovered) {
        for (const PendingRequest& request : snapshot.pendingRequests()) {
            if (!alerts.covered.contains(request.id())) continue;
            if (const ApprovalRequest* approval = request.approvalRequest()) kept = approval->id;
            // Stops at the first covered request whatever its kind; if that is a question, no
            // covered approval is spared.
            break;
        }
    }
    Snapshot visible = snapshot;
    visible.inputRequests.clear();
    std::erase_if(visible.approvals, [&](const ApprovalRequest& approval) {
        // Tested before `kept`, so a reviewed approval goes even when it is the first covered one.
        if (alerts.reviewed.contains(approval.id)) return true;
        if (approval.id == kept) return false;
        return alerts.covered.contains(PendingRequestID{approval.id});
    });
    return visible;
}

}  // namespace glim::app
