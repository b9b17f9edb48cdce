/*
 * Answers one pending request in the owner's name and reports how that ended. The entry points
 * check the status, the row and a fresh snapshot, then branch into denying an approval or
 * declining a question. Both branches tell the harness first, record the result in the store
 * second and refresh the queue last. When the harness throws, both hand the exception to one
 * shared function, which decides whether the request ended elsewhere or the answer failed.
 */
#include "GlimCore/OwnerStatus/StatusAnswerer.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/History/ResolutionRoute.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimCore/Store/Snapshot.hpp"

namespace glim {
namespace {

StatusAnswerOutcome unavailable(const OwnerStatusQueue::Item& item) {
    return {StatusAnswerOutcome::ResolutionUnavailable{
        .id = item.request.id(), .harness = item.harness.displayName, .whereToGo = item.request.whereToGo()}};
}

bool stillPending(const Snapshot& snapshot, const PendingRequestID& id) {
    const std::vector<PendingRequest> pending = snapshot.pendingRequests();
    return std::any_of(pending.begin(), pending.end(),
                       [&](const PendingRequest& request) { return request.id() == id; });
}

// Looks only at the first agent whose id is the approval's session. The operation must match a
// denied one exactly, so a retry written even slightly differently gets the ordinary instruction.
// A session without an agent in the snapshot counts as not denied.
bool alreadyDenied(const Snapshot& snapshot, const ApprovalRequest& approval) {
    for (const Agent& agent : snapshot.agents) {
        if (agent.id != approval.session) continue;
        const std::vector<std::string>& denied = agent.owed.deniedOperations;
        return std::find(denied.begin(), denied.end(), approval.operation) != denied.end();
    }
    return false;
}

}  // namespace

std::string holdText(OwnerStatus status) {
    return fmt::format("status {} holds \u2014 nothing to answer", toString(status));
}

StatusAnswerer::StatusAnswerer(std::shared_ptr<AgentStore> store, Resolver resolver, QueueSteps steps,
                               std::shared_ptr<const Clock> clock)
    : store_(std::move(store)),
      resolver_(std::move(resolver)),
      steps_(std::move(steps)),
      clock_(std::move(clock)) {}

StatusAnswerOutcome StatusAnswerer::answerByStatus(const OwnerStatusQueue::Item& item, OwnerStatus status,
                                                   const Configuration& configuration) const {
    // The text is looked up only once the request's kind is known, and not at all for an escalated
    // denial. The lambda may hold references because the call ends before this function returns.
    return answerAgainByStatus(item, status, [&](RequestKind kind) {
        return configuration.standingInstruction(status, kind).value_or(std::string());
    });
}

StatusAnswerOutcome StatusAnswerer::answerAgainByStatus(const OwnerStatusQueue::Item& item,
                                                        OwnerStatus status,
                                                        const Instruction& instruction) const {
    const PendingRequestID id = item.request.id();
    // A status that does not decline ends here, before the store or the harness is touched.
    if (!declines(status)) return {StatusAnswerOutcome::Failed{.id = id, .reason = holdText(status)}};
    if (!item.canResolveHere) return unavailable(item);

    // The item may be older than the store, so its row alone does not prove that the request still
    // waits. One snapshot serves both this check and the search for earlier denials, so the two
    // describe the same moment.
    const Snapshot snapshot = store_->makeSnapshot(clock_->now());
    if (!stillPending(snapshot, id)) return {StatusAnswerOutcome::NothingSelected{}};

    if (const ApprovalRequest* approval = item.request.approvalRequest()) {
        // A retry within the turn of an operation already denied gets the firmer text.
        const std::string reason = alreadyDenied(snapshot, *approval)
                                       ? std::string(escalatedInstruction(status).value_or(""))
                                       : instruction(RequestKind::approval);
        return deny(*approval, status, reason);
    }
    // Relies on a request that is not an approval being a question; a further kind would need its
    // own branch above.
    const InputRequest& question = *item.request.inputRequest();
    const std::optional<AdapterCapabilities> capabilities = resolver_.capabilities(question.session.harness);
    // A harness without known capabilities is treated like one that cannot decline questions: the
    // owner is sent there and the request stays pending.
    if (!capabilities || !capabilities->declinesInputRequests) return unavailable(item);
    return decline(item, question, status, instruction(RequestKind::question));
}

StatusAnswerOutcome StatusAnswerer::deny(const ApprovalRequest& approval, OwnerStatus status,
                                         const std::string& reason) const {
    try {
        // The harness comes before the store. Recording the denial first would drop the request
        // from view even if the harness never got the answer.
        resolver_.resolve(ApprovalDecision{ApprovalDecision::Deny{.reason = reason}}, approval);
    } catch (...) {
        return delivered(std::current_exception(), PendingRequest{approval});
    }
    const ApprovalResolution resolution{ApprovalResolution::DeniedByStatus{.status = status}};
    store_->resolveApproval(approval.id, resolution, ResolutionRoute::owner, false, clock_->now());
    // Must follow the store change, or the refreshed rows could still show the request.
    steps_.refresh();
    return {StatusAnswerOutcome::Resolved{.id = {approval.id}, .resolution = resolution}};
}

StatusAnswerOutcome StatusAnswerer::decline(const OwnerStatusQueue::Item& item, const InputRequest& question,
                                            OwnerStatus status, const std::string& reason) const {
    try {
        resolver_.decline(question, reason);
    } catch (...) {
        return delivered(std::current_exception(), item.request);
    }
    // Reached only after the harness took the decline, so a failed attempt keeps what the owner
    // had half typed.
    steps_.forgetPartialAnswers(question.id);
    store_->resolveInput(question.id, InputResolution{InputResolution::DeclinedByStatus{.status = status}},
                         ResolutionRoute::owner, clock_->now());
    steps_.refresh();
    return {StatusAnswerOutcome::Declined{.id = question.id}};
}

// A harness that no longer holds the request ends it as answered elsewhere; any other failure
// leaves the store and the rows as they were.
StatusAnswerOutcome StatusAnswerer::delivered(const std::exception_ptr& error,
                                              const PendingRequest& request) const {
    const PendingRequestID id = request.id();
    const ApprovalResolution elsewhere{ApprovalResolution::ResolvedElsewhere{}};
    try {
        // Thrown again so that the handlers below can sort the failure by type.
        std::rethrow_exception(error);
    } catch (const AdapterError& adapterError) {
        const AdapterError::Case& errorCase = adapterError.errorCase();
        // The error must name the very approval being answered. If approval A is being denied and
        // the error names B, nothing is recorded for either and the result is Failed for A.
        if (const auto* gone = std::get_if<AdapterError::RequestNoLongerPending>(&errorCase);
            gone && request.approvalRequest() && gone->approval == request.approvalRequest()->id) {
            store_->resolveApproval(gone->approval, elsewhere, ResolutionRoute::harness, false,
                                    clock_->now());
            steps_.refresh();
            return {StatusAnswerOutcome::Resolved{.id = id, .resolution = elsewhere}};
        }
        if (const auto* gone = std::get_if<AdapterError::InputNoLongerPending>(&errorCase);
            gone && request.inputRequest() && gone->request == request.inputRequest()->id) {
            store_->resolveInput(gone->request, InputResolution{InputResolution::ResolvedElsewhere{}},
                                 ResolutionRoute::harness, clock_->now());
            steps_.refresh();
            // A question that ended elsewhere is reported as Resolved, not Declined, since the
            // decline had no effect.
            return {StatusAnswerOutcome::Resolved{.id = id, .resolution = elsewhere}};
        }
        return {StatusAnswerOutcome::Failed{.id = id, .reason = adapterError.description()}};
    } catch (const std::exception& other) {
        return {StatusAnswerOutcome::Failed{.id = id, .reason = other.what()}};
    } catch (...) {
        // A thrown value outside std::exception carries no text to show, hence the fixed reason.
        return {StatusAnswerOutcome::Failed{.id = id, .reason = "The harness did not take the answer."}};
    }
}

}  // namespace glim
