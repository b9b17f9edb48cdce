#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "GlimAdapters/WatchLetters/WatchLetters.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Queue/AdapterApprovalResolver.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimCore/Rules/ApprovalRuleStore.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimSystem/Concurrency/AsyncStream.hpp"

namespace glim::adapters {

// Moves one adapter's events into the store, one at a time in stream order: hand-off settlement
// for live events, the always-allow rules or else the store, the observer, then the Watch letter
// checkpoints of live events. Observe-only feeds only apply and observe.
struct AdapterFeed {
    std::shared_ptr<AgentStore> store{};
    bool observeOnly = false;
    std::shared_ptr<HarnessAdapter> adapter{};
    HarnessIdentity identity{};  // the adapter's, constant for its life
    std::shared_ptr<AwayHandoffStore> handoffs{};
    std::shared_ptr<ApprovalRuleStore> rules{};
    // Routes the rules' approvals to this adapter alone.
    ApprovalRuleStore::Resolver resolver{};
    RiskClassifier classifier{};
    std::optional<AsyncStream<AgentEvent>::Continuation> observer{};
    // Called once for every event the full observer channel dropped.
    std::function<void()> overflow{};
    // While Watch runs; a checkpoint the full channel drops is lost.
    std::optional<WatchLetters::Channel::Continuation> checkpoints{};

    // The resolver over this one adapter, in the rules' terms.
    static ApprovalRuleStore::Resolver resolverFor(std::shared_ptr<AdapterApprovalResolver> resolver);

    void handle(const AgentEvent& event) const;
    // `before` is the store just before the event, taken when the event can settle a hand-off
    // (a session end among them); `settled` is the record it settled.
    void sendCheckpoints(const AgentEvent& event, const std::optional<Snapshot>& before,
                         const std::optional<AwayHandoff>& settled) const;
    // Until the stream ends or `stop` fires.
    void run(AsyncStream<AgentEvent>::Stream& events, std::stop_token stop) const;
};

}  // namespace glim::adapters
