#include "GlimAdapters/Runtime/AdapterFeed.hpp"

#include <utility>

#include "GlimAdapters/Runtime/HandoffSettlement.hpp"

namespace glim::adapters {

ApprovalRuleStore::Resolver AdapterFeed::resolverFor(std::shared_ptr<AdapterApprovalResolver> resolver) {
    return {[resolver](const HarnessID& harness) { return resolver->capabilities(harness); },
            [resolver](const ApprovalDecision& decision, const ApprovalRequest& request) {
                resolver->resolve(decision, request);
            }};
}

void AdapterFeed::handle(const AgentEvent& event) const {
    if (observeOnly) {
        store->apply(event);
    } else {
        if (event.delivery == Delivery::live && mayAffectHandoff(event.kind))
            settleHandoff(event, *adapter, identity, store->snapshot(), *handoffs);
        if (!rules->applyRules(event, *store, resolver, classifier)) store->apply(event);
    }
    if (observer && observer->yield(event) == YieldResult::dropped && overflow) overflow();
}

void AdapterFeed::run(AsyncStream<AgentEvent>::Stream& events, std::stop_token stop) const {
    while (auto event = events.next(stop)) handle(*event);
}

}  // namespace glim::adapters
