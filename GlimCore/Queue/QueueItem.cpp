/*
 * Derives which approvals a row offers purely from its stored risk and flags.
 */
#include "GlimCore/Queue/QueueItem.hpp"

namespace glim {

bool QueueItem::offersRule() const {
    return canResolveHere && risk != OperationRisk::destructive && ruleContext.has_value();
}

bool QueueItem::allowsOneTapApproval() const {
    // An absent risk equals neither level, so it rules out one-tap approval.
    return isApproval() && canResolveHere &&
           (risk == OperationRisk::low || risk == OperationRisk::unclassified);
}

bool QueueItem::allowsConfirmedApproval() const {
    return isApproval() && canResolveHere && risk == OperationRisk::destructive && !canPassThroughHere &&
           !harnessPassesThrough;
}

}  // namespace glim
