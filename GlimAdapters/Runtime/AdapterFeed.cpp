/*
 * Takes the events of one adapter from a stream and passes each through settlement, rules or
 * store, observer and checkpoints. The order inside handle() matters: the snapshot and the
 * settlement come before the store changes, and the checkpoints use both afterwards.
 */
#include "GlimAdapters/Runtime/AdapterFeed.hpp"

#include <utility>

#include "GlimAdapters/Runtime/HandoffSettlement.hpp"

namespace glim::adapters {

// Each lambda holds its own shared pointer, so the adapter's resolver lives as long as the
// returned value does.
ApprovalRuleStore::Resolver AdapterFeed::resolverFor(std::shared_ptr<AdapterApprovalResolver> resolver) {
    return {[resolver](const HarnessID& harness) { return resolver->capabilities(harness); },
            [resolver](const ApprovalDecision& decision, const ApprovalRequest& request) {
                resolver->resolve(decision, request);
            }};
}

void AdapterFeed::handle(const AgentEvent& event) const {
    const bool live = event.delivery == Delivery::live;
    std::optional<Snapshot> before;
    std::optional<AwayHandoff> settled;
    if (observeOnly) {
        store->apply(event);
    } else {
        // Events that are not live skip the settlement, so a replay cannot settle a hand-off. The
        // snapshot must precede the store update, which may change the session it describes.
        if (live && mayAffectHandoff(event.kind)) {
            before = store->snapshot();
            settled = settleHandoff(event, *adapter, identity, *before, *handoffs);
        }
        // A true result means the rules have dealt with the event; applying it here as well would
        // handle it twice.
        if (!rules->applyRules(event, *store, resolver, classifier)) store->apply(event);
    }
    if (observer && observer->yield(event) == YieldResult::dropped && overflow) overflow();
    if (live && checkpoints && !observeOnly) sendCheckpoints(event, before, settled);
}

void AdapterFeed::sendCheckpoints(const AgentEvent& event, const std::optional<Snapshot>& before,
                                  const std::optional<AwayHandoff>& settled) const {
    using Checkpoint = WatchLetters::Checkpoint;
    if (const auto* started = std::get_if<AgentEventKind::SessionStarted>(&event.kind.value)) {
        // Only top-level sessions in a repository count; one with a parent session sends no start
        // checkpoint.
        if (adapter->capabilities().supervisable.value_or(false) && started->info.repositoryRoot &&
            !started->info.parentSessionID)
            checkpoints->yield(Checkpoint{Checkpoint::Started{.info = started->info, .at = event.timestamp}});
    }
    // Sent ahead of the end checkpoint, so a receiver sees the settled hand-off first.
    if (settled) checkpoints->yield(Checkpoint{Checkpoint::Handoff{.record = *settled}});
    if (const auto* ended = std::get_if<AgentEventKind::SessionEnded>(&event.kind.value)) {
        std::optional<std::string> title;
        bool ownerPresent = false;
        // Without a snapshot the title stays empty and the owner counts as absent, which rules out
        // writing.
        if (before) {
            for (const auto& agent : before->agents) {
                if (agent->id != event.session) continue;
                title = agent->info.title;
                break;
            }
            ownerPresent =
                before->ownerStatus == OwnerStatus::available || before->ownerStatus == OwnerStatus::busy;
        }
        const bool endedNormally = std::holds_alternative<EndReason::Finished>(ended->reason.value) ||
                                   std::holds_alternative<EndReason::UserExited>(ended->reason.value);
        // Writing needs all three: a busy owner and a user exit allow it, but the same end with a
        // settled hand-off does not.
        checkpoints->yield(Checkpoint{Checkpoint::Ended{.session = event.session,
                                                        .at = event.timestamp,
                                                        .mayWrite = ownerPresent && endedNormally && !settled,
                                                        .title = std::move(title)}});
    }
}

// An empty batch ends the loop. The token is checked only while fetching, so a batch already
// received is handled to its end after a stop.
void AdapterFeed::run(AsyncStream<AgentEvent>::Stream& events, std::stop_token stop) const {
    // A burst crosses from the adapter's thread in one hand-off; its events are still handled one
    // at a time, in order.
    for (auto batch = events.nextBatch(stop); !batch.empty(); batch = events.nextBatch(stop))
        for (const AgentEvent& event : batch) handle(event);
}

}  // namespace glim::adapters
