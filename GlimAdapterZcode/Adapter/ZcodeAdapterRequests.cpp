/*
 * Sends the application's decisions on held requests back to the waiting ZCode hooks. The public
 * calls look up the correlation key that book_ holds for a request and pass it to deliver(), which
 * answers through source_ and then drops the entry. A request that can no longer be answered
 * surfaces as an AdapterError.
 */
#include "GlimAdapterZcode/Adapter/ZcodeAdapter.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"

namespace glim::zcode {

// The book entry is taken only after the source accepts the response, so a refused one stays held.
// Once taken, a later tool result with this key does not settle the request again.
bool ZcodeAdapter::deliver(const std::optional<std::string>& key, const hooks::HookDecision& decision) {
    if (!key || !source_->respond(*key, decision)) return false;
    book_.take(*key);
    return true;
}

void ZcodeAdapter::resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                                   std::stop_token) {
    const auto* deny = std::get_if<ApprovalDecision::Deny>(&decision.value);
    // Every decision other than Deny is sent as allow.
    const hooks::HookDecision answer =
        deny ? hooks::HookDecision::deny(deny->reason) : hooks::HookDecision::allow();
    if (!deliver(book_.approvalKey(request.id), answer))
        throw AdapterError::requestNoLongerPending(request.id);
}

// Answers cannot be sent through this adapter; a question can be declined or passed through.
void ZcodeAdapter::answerInput(const InputRequest&, const InputAnswer&, std::stop_token) {
    throw AdapterError::resolutionUnavailable(harnessID());
}

void ZcodeAdapter::declineInput(const InputRequest& request, const std::string& reason, std::stop_token) {
    if (!deliver(book_.inputKey(request.id), hooks::HookDecision::deny(reason)))
        throw AdapterError::inputNoLongerPending(request.id);
}

void ZcodeAdapter::passThrough(const PendingRequest& request, std::stop_token) {
    if (const ApprovalRequest* approval = request.approvalRequest()) {
        if (!deliver(book_.approvalKey(approval->id), hooks::HookDecision::defer()))
            throw AdapterError::requestNoLongerPending(approval->id);
        return;
    }
    // A pending request without an approval must hold an input request, as it is dereferenced
    // unchecked.
    const InputRequest& questions = *request.inputRequest();
    if (!deliver(book_.inputKey(questions.id), hooks::HookDecision::defer()))
        throw AdapterError::inputNoLongerPending(questions.id);
}

bool ZcodeAdapter::canAnswer(const PendingRequest& request) {
    if (const ApprovalRequest* approval = request.approvalRequest())
        return approval->answerable && book_.approvalKey(approval->id).has_value();
    const InputRequest& questions = *request.inputRequest();
    return questions.answerable && book_.inputKey(questions.id).has_value();
}

bool ZcodeAdapter::resolvesRequests(const SessionID& session) {
    return settings_.decisionChannel && !book_.isPaused(session.native);
}

void ZcodeAdapter::setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) {
    book_.setHandoffPolicy(std::move(policy));
}

void ZcodeAdapter::answerStopRequest(const hooks::HookRequest& request) {
    std::optional<std::string> prompt;
    // The policy is not consulted once a stop hook is active, so a session continued by a handoff
    // is not held back again at its next Stop.
    if (request.payload.stopHookActive != true) {
        if (const std::optional<CompletionHandoffPolicy> policy = book_.handoffPolicy())
            prompt = policy->promptForSettlement(SessionID{harnessID(), request.payload.sessionID});
    }
    // Whether the relay still waits does not matter: the Stop is mapped either way.
    source_->respond(request.correlationID,
                     prompt ? hooks::HookDecision::deny(*prompt) : hooks::HookDecision::defer());
}

}  // namespace glim::zcode
