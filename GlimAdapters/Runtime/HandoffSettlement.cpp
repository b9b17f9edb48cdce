/*
 * Turns agent events into changes of the hand-off store, and catches up on records left over from
 * an earlier run. For a live event, the event's kind picks the store operation, with the agent
 * looked up in the snapshot from before the event; a store failure ends in the log. The catch-up
 * first offers kept replies to the waiting records and then goes on expiring overdue ones until
 * stopped.
 */
#include "GlimAdapters/Runtime/HandoffSettlement.hpp"

#include <chrono>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "GlimSystem/Log/Log.hpp"

namespace glim::adapters {
namespace {

const sys::Log& runtimeLog() {
    static const sys::Log log("runtime");
    return log;
}

// The pointer leads into what the snapshot holds, so use it only while the snapshot lives. Null
// when the session is not in it.
const Agent* findAgent(const Snapshot& snapshot, const SessionID& session) {
    for (const auto& agent : snapshot.agents)
        if (agent->id == session) return &agent.get();
    return nullptr;
}

// Walks the whole output and lets later entries overwrite earlier ones: assistant "a", another
// kind, assistant "b" gives "b". Nothing for a null agent or one without an assistant entry.
std::optional<std::string> lastReply(const Agent* agent) {
    if (!agent) return std::nullopt;
    std::optional<std::string> reply;
    for (const OutputEntry& entry : agent->output)
        if (entry.kind == OutputEntry::Kind::assistant) reply = entry.text;
    return reply;
}

constexpr std::string_view endedFirst = "The session ended before its Away handoff arrived.";
constexpr std::string_view unreadable = "The session finished, but its handoff could not be read.";

std::optional<AwayHandoff> settle(const AgentEvent& event, HarnessAdapter& adapter,
                                  const HarnessIdentity& identity, const Snapshot& before,
                                  AwayHandoffStore& handoffs) {
    const Agent* agent = findAgent(before, event.session);
    return std::visit(
        [&](const auto& kind) -> std::optional<AwayHandoff> {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, AgentEventKind::TurnEnded>) {
                // A failed turn asks for no hand-off.
                if (std::holds_alternative<TurnOutcome::Failed>(kind.outcome.value)) return std::nullopt;
                const bool canPrepare = adapter.resolvesRequests(event.session);
                if (!AwayHandoffStore::shouldPrepareHandoff(agent, canPrepare)) return std::nullopt;
                auto record = handoffs.prepare(event.session, agent, identity, canPrepare, event.timestamp);
                // A record that is still being prepared is not settled yet; its reply or its end
                // comes with a later event.
                if (record && record->state == AwayHandoff::State::unavailable) return record;
                return std::nullopt;
            } else if constexpr (std::is_same_v<Kind, AgentEventKind::CompletionHandoff>) {
                return handoffs.receiveHandoff(event.session, kind.entry, agent, identity, event.timestamp);
            } else if constexpr (std::is_same_v<Kind, AgentEventKind::SessionEnded>) {
                return handoffs.markUnavailable(event.session, std::string(endedFirst), lastReply(agent));
            } else if constexpr (std::is_same_v<Kind, AgentEventKind::Unknown>) {
                // Matched by this phrase in the reason, so the text must stay the same where such
                // events are made. Other unknown events settle nothing.
                if (kind.event.reason.find("handoff settlement") == std::string::npos) return std::nullopt;
                return handoffs.markUnavailable(event.session, std::string(unreadable), lastReply(agent));
            } else {
                return std::nullopt;
            }
        },
        event.kind.value);
}

}  // namespace

bool mayAffectHandoff(const AgentEventKind& kind) {
    return std::holds_alternative<AgentEventKind::TurnEnded>(kind.value) ||
           std::holds_alternative<AgentEventKind::CompletionHandoff>(kind.value) ||
           std::holds_alternative<AgentEventKind::SessionEnded>(kind.value) ||
           std::holds_alternative<AgentEventKind::Unknown>(kind.value);
}

std::optional<AwayHandoff> settleHandoff(const AgentEvent& event, HarnessAdapter& adapter,
                                         const HarnessIdentity& identity, const Snapshot& before,
                                         AwayHandoffStore& handoffs) {
    try {
        return settle(event, adapter, identity, before, handoffs);
    } catch (const std::exception& failure) {
        runtimeLog().error("glim: Away handoff could not be recorded: {}", failure.what());
        return std::nullopt;
    }
}

void restoreHandoffs(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                     const std::vector<AwayHandoff>& preparing, AwayHandoffStore& handoffs,
                     const Clock& clock, std::stop_token stop) {
    for (const auto& adapter : adapters) {
        const HarnessID harness = adapter->identity().id;
        std::vector<AwayHandoff> records;
        for (const AwayHandoff& record : preparing)
            if (record.harness.id == harness) records.push_back(record);
        if (records.empty()) continue;
        const auto replies = adapter->handoffReplies(records);
        // The call above takes no stop token, so a stop that fired meanwhile is noticed here,
        // before the replies are written.
        if (stop.stop_requested()) return;
        // Caught per adapter, so one harness's failure does not keep the next from being restored.
        try {
            handoffs.receiveHandoffs(replies, records);
        } catch (const std::exception& failure) {
            runtimeLog().error("glim: could not restore Away reports: {}", failure.what());
        }
    }
    // Starts after the replies were offered, so an overdue record whose reply was kept can receive
    // it before it would expire. The first pass runs at once, without waiting 15 seconds.
    while (!stop.stop_requested()) {
        try {
            handoffs.expireOverdue(clock.now());
        } catch (const std::exception& failure) {
            runtimeLog().error("glim: could not update pending Away reports: {}", failure.what());
        }
        if (!clock.sleepFor(std::chrono::seconds(15), stop)) return;
    }
}

}  // namespace glim::adapters
