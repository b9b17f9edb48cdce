#include "GlimAdapters/Runtime/AdapterFeed.hpp"

#include <utility>

#include "GlimAdapters/Runtime/HandoffSettlement.hpp"

namespace glim::adapters {

void AdapterFeed::handle(const AgentEvent& event) const {
    if (observeOnly) {
        store->apply(event);
    } else {
        if (event.delivery == Delivery::live)
            settleHandoff(event, *adapter, adapter->identity(), store->snapshot(), *handoffs);
        const ApprovalRuleStore::Resolver ruleResolver{
            [resolver = resolver](const HarnessID& harness) { return resolver->capabilities(harness); },
            [resolver = resolver](const ApprovalDecision& decision, const ApprovalRequest& request) {
                resolver->resolve(decision, request);
            }};
        if (!rules->applyRules(event, *store, ruleResolver, classifier)) store->apply(event);
    }
    if (observer && observer->yield(event) == YieldResult::dropped && overflow) overflow();
}

void AdapterFeed::run(AsyncStream<AgentEvent>::Stream& events, std::stop_token stop) const {
    while (auto event = events.next(stop)) handle(*event);
}

}  // namespace glim::adapters
