/*
 * Plays one watched hand-off through a temporary agent store and the caller's hand-off store. The
 * agent store turns a session start into an agent, which the hand-off store is given with the
 * entry; the stored record then supplies the completion time and summary for the letter. The order
 * matters: away, prepare, receive, write, attach, and available again at the end.
 */
#include "GlimSimulation/WatchDemo/WatchedHandoff.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimSimulation/WatchDemo/WatchDemoScript.hpp"

namespace glim::sim {

namespace {

constexpr double letterTimeLimitSeconds = 30;
// 22 minutes: 22 * 60 = 1320.
constexpr double awaySeconds = 1320;

AdapterCapabilities workerCapabilities() {
    return AdapterCapabilities{.reportsToolOutcomes = false,
                               .reportsShellApprovalCommands = false,
                               .timingFidelity = TimingFidelity::lossy,
                               .requestsCompletionHandoffs = true,
                               .explainsScripts = false,
                               .interruptsTurns = false,
                               .supervisable = false};
}

// A later match overwrites an earlier one, so with several records for a session the last in the
// snapshot's order wins, whatever its times say. Empty when none matches.
std::optional<AwayHandoff> latestRecord(const AwayHandoffStore& handoffs, const SessionID& session) {
    std::optional<AwayHandoff> latest;
    for (const AwayHandoff& record : handoffs.snapshot().records)
        if (record.session == session) latest = record;
    return latest;
}

}  // namespace

AwayHandoff recordWatchedHandoff(AwayHandoffStore& handoffs, const WatchedHandoffParts& parts,
                                 const std::shared_ptr<Clock>& clock, std::stop_token stopToken) {
    const Date start = clock->now();
    // The record takes its title and place from the agent as the store knew it.
    const auto store = AgentStore::make(AgentStore::Settings{
        .circlesThresholds = CirclesThresholds{6, 8, 30}, .stallThreshold = 600, .clock = clock});
    store->registerHarness(parts.worker, workerCapabilities());
    const SessionID session = parts.session.id;
    store->apply(AgentEvent{.session = session,
                            .kind = AgentEventKind{AgentEventKind::SessionStarted{parts.session}},
                            .timestamp = start,
                            .observedAt = start});
    // Held in a local because agent points to what it refers to and is used by both calls below.
    const Snapshot snapshot = store->snapshot();
    const Agent* agent = snapshot.agents.empty() ? nullptr : &snapshot.agents.front().get();

    // The away period opens 1320 seconds before start, so a session finishing now falls inside it.
    handoffs.followOwnerStatus(OwnerStatus::away, start.advanced(-awaySeconds));
    handoffs.prepare(session, agent, parts.worker, true, start);
    handoffs.receiveHandoff(session, WatchDemoScript::handoffEntry(clock->now()), agent, parts.worker, start);
    const std::optional<AwayHandoff> handoff = latestRecord(handoffs, session);
    if (!handoff) throw AdapterError::io("The demo handoff did not arrive.");

    const WatchLetterRequest request =
        WatchDemoScript::letterRequest(session, handoff->completedAt, parts.workingDirectory);
    // The summary is passed twice: within the arguments it picks the scripted reason, and on its
    // own it goes to the letter writer.
    const WatchLetter letter =
        request.write(parts.watcher, std::string(WatchDemoScript::watcherExecutable),
                      WatchDemoScript::watcherArguments(handoff->summary), {}, handoff->summary, std::nullopt,
                      letterTimeLimitSeconds, std::move(stopToken));
    if (!handoffs.attachWatchLetter(letter, *handoff))
        throw AdapterError::io("The demo handoff changed before the letter arrived.");
    handoffs.followOwnerStatus(OwnerStatus::available, clock->now());
    // The earlier handoff is a copy taken before the letter existed, so the record has to be
    // looked up again.
    const std::optional<AwayHandoff> stored = latestRecord(handoffs, session);
    if (!stored || !stored->watchLetter)
        throw AdapterError::io("The demo letter could not be read from the handoff.");
    return *stored;
}

}  // namespace glim::sim
