/*
 * Forwards the queue's calls to the adapter registered for the request's harness. The constructor
 * fills the adapter map once; each call then looks its adapter up and checks that it can take the
 * request before anything is sent. The sending methods pass the stored stop token along and throw
 * when there is no suitable adapter, while capabilities and canAnswer report a missing adapter
 * through their result.
 */
#include "GlimCore/Queue/AdapterApprovalResolver.hpp"

#include <utility>

#include "GlimCore/Adapters/AdapterError.hpp"

namespace glim {

AdapterApprovalResolver::AdapterApprovalResolver(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                                                 std::stop_token stopToken)
    : stopToken_(std::move(stopToken)) {
    for (const std::shared_ptr<HarnessAdapter>& adapter : adapters) {
        // Null pointers are skipped, and try_emplace leaves an id that is already present alone.
        // The shared pointers keep the adapters alive as long as the resolver, so adapter() can
        // hand out raw ones.
        if (adapter) adapters_.try_emplace(adapter->identity().id, adapter);
    }
}

HarnessAdapter* AdapterApprovalResolver::adapter(const HarnessID& harness) const {
    const auto entry = adapters_.find(harness);
    return entry == adapters_.end() ? nullptr : entry->second.get();
}

std::optional<AdapterCapabilities> AdapterApprovalResolver::capabilities(const HarnessID& harness) {
    if (HarnessAdapter* found = adapter(harness)) return found->capabilities();
    return std::nullopt;
}

void AdapterApprovalResolver::resolve(const ApprovalDecision& decision, const ApprovalRequest& request) {
    HarnessAdapter* found = adapter(request.session.harness);
    if (!found || !found->capabilities().resolvesApprovals)
        throw AdapterError::resolutionUnavailable(request.session.harness);
    found->resolveApproval(decision, request, stopToken_);
}

void AdapterApprovalResolver::answer(const InputRequest& request, const InputAnswer& answer) {
    HarnessAdapter* found = adapter(request.session.harness);
    if (!found || !found->capabilities().resolvesInputRequests)
        throw AdapterError::resolutionUnavailable(request.session.harness);
    found->answerInput(request, answer, stopToken_);
}

void AdapterApprovalResolver::decline(const InputRequest& request, const std::string& reason) {
    HarnessAdapter* found = adapter(request.session.harness);
    // Declining has a capability of its own, apart from the one for answering, so an adapter may
    // offer one without the other.
    if (!found || !found->capabilities().declinesInputRequests)
        throw AdapterError::resolutionUnavailable(request.session.harness);
    found->declineInput(request, reason, stopToken_);
}

bool AdapterApprovalResolver::canAnswer(const PendingRequest& request) {
    HarnessAdapter* found = adapter(request.session().harness);
    // A harness without an adapter gives false here, not an exception.
    return found && found->canAnswer(request);
}

void AdapterApprovalResolver::passThrough(const PendingRequest& request) {
    HarnessAdapter* found = adapter(request.session().harness);
    if (!found || !found->canAnswer(request))
        throw AdapterError::resolutionUnavailable(request.session().harness);
    found->passThrough(request, stopToken_);
}

}  // namespace glim
