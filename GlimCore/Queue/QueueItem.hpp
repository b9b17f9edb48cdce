#pragma once

#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Model/ApprovalFileChange.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"
#include "GlimCore/Queue/QueueItemFiles.hpp"
#include "GlimCore/Risk/OperationRisk.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimCore/Rules/ApprovalRuleContext.hpp"

namespace glim {

// One row of the owner's queue: a waiting request with what the queue worked out about it at
// its last refresh. A value; the flags are not re-read when the row is acted on.
struct QueueItem {
    PendingRequest request;
    HarnessIdentity harness{};
    // The classifier's judgement of an approval; all absent for a question.
    std::optional<OperationRisk> risk{};
    std::optional<RiskClassifier::Finding> riskFinding{};
    // The file flags of the harness's capabilities and the per-file findings.
    QueueItemFiles files{};
    // The application can answer the request itself.
    bool canResolveHere = false;
    // The request can be handed back to its harness from here.
    bool canPassThroughHere = false;
    // The harness can hand its requests back to a prompt of its own (passesThroughRequests).
    bool harnessPassesThrough = false;
    // A typed denial reason reaches the agent.
    bool deliversDecisionReason = false;
    // What an always-allow rule would be made from; absent when none can be offered.
    std::optional<ApprovalRuleContext> ruleContext{};

    PendingRequestID id() const { return request.id(); }
    bool isApproval() const { return !request.isInput(); }
    bool isQuestion() const { return request.isInput(); }

    // An absent risk counts as not destructive here; approving still refuses it.
    bool offersRule() const;
    bool allowsOneTapApproval() const;
    // A destructive approval that cannot go back to a prompt of the harness's own, so the owner
    // is the only one who can let it run: approving it takes a confirmation.
    bool allowsConfirmedApproval() const;
    bool canApproveHere() const { return isApproval() && canResolveHere; }
    bool canDenyWithReason() const { return isApproval() && canResolveHere && deliversDecisionReason; }
    bool canAnswerHere() const { return isQuestion() && canResolveHere; }

    // The request's file changes and operation text as the queue shows them.
    std::vector<ApprovalFileChange> fileChanges() const { return glim::fileChanges(request, files); }
    std::string displayOperation() const { return glim::displayOperation(request, files); }

    bool operator==(const QueueItem&) const = default;
};

}  // namespace glim
