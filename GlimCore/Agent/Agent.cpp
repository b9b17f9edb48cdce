/*
 * Folds a harness's events into the current picture of one agent: its state, running call, output
 * buffer and turn marks. apply notes the event's provenance and the live turn boundary, then
 * reduce handles it by kind, often through the helpers below. Events must be applied in order,
 * since a case relies on what earlier ones left, such as currentCall or a Blocked state. Output
 * entries carry rising sequence numbers, and turn starts are stored as positions in that
 * numbering.
 */
#include "GlimCore/Agent/Agent.hpp"

#include <utility>

namespace glim {

namespace {

// Joins several lambdas into one callable for std::visit. The using declaration puts their call
// operators in one overload set; without it a call would be ambiguous between the bases.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

AgentState working(Activity activity) {
    return {AgentState::Working{activity}};
}

}  // namespace

// id is read from the parameter info, which a later initialiser moves from. Initialisers run in
// the order the members are declared, so id must stay declared before info.
Agent::Agent(SessionInfo info, HarnessID harness, SpriteVariantID spriteVariant, AgentState state, Date at)
    : id(info.id),
      harness(std::move(harness)),
      spriteVariant(std::move(spriteVariant)),
      info(std::move(info)),
      state(std::move(state)),
      lastEventAt(at) {}

void Agent::apply(const AgentEvent& event) {
    // Recorded before any early return, so a replayed event that changes no state still counts for
    // signalAge.
    lastSignal = SignalProvenance{
        .nativeKind = event.nativeKind,
        .normalisedKind = event.kind.normalisedKind(),
        .eventTime = event.timestamp,
        .observedAt = event.observedAt,
        .delivery = event.delivery,
    };
    const bool live = event.delivery == Delivery::live;
    // A replayed compaction start is history: it must not show a compaction that is long over.
    if (!live && std::holds_alternative<AgentEventKind::ContextCompactionStarted>(event.kind.value)) {
        // Leaves without reduce, so the state, the compaction and dismissedAt stay as they are and
        // only the times advance.
        lastEventAt = event.timestamp;
        return;
    }
    // Only live events move the boundary, so replayed history cannot pass for a turn that has just
    // begun or completed. A live start at 10:00 gives Started at 10:00, and a live completion at
    // 10:05 gives Completed at 10:05; a live end with another outcome clears it.
    if (live) {
        if (std::holds_alternative<AgentEventKind::SessionStarted>(event.kind.value)) {
            liveTurnBoundary.reset();
        } else if (std::holds_alternative<AgentEventKind::TurnStarted>(event.kind.value)) {
            liveTurnBoundary = TurnBoundary{TurnBoundary::Started{event.timestamp}};
        } else if (const auto* ended = std::get_if<AgentEventKind::TurnEnded>(&event.kind.value)) {
            if (std::holds_alternative<TurnOutcome::Completed>(ended->outcome.value)) {
                liveTurnBoundary = TurnBoundary{TurnBoundary::Completed{event.timestamp}};
            } else {
                liveTurnBoundary.reset();
            }
        }
    }
    reduce(event.kind, event.timestamp);
}

void Agent::reduce(const AgentEventKind& kind, Date at) {
    lastEventAt = at;
    // Runs ahead of the visit, so even a kind with an empty case, such as SessionEnded or Unknown,
    // clears a dismissal.
    dismissedAt.reset();
    // There is no catch-all case here, so a new event kind does not compile until it is handled.
    std::visit(
        Overloaded{
            [&](const AgentEventKind::SessionStarted&) {
                state = {AgentState::Idle{}};
                owed = {};
            },
            [&](const AgentEventKind::SessionEnded&) {},
            [&](const AgentEventKind::SessionTitled& titled) { info.title = titled.title; },
            [&](const AgentEventKind::Output& output) { appendOutput(output.entry); },
            [&](const AgentEventKind::Telemetry& update) { telemetry = update.telemetry; },
            [&](const AgentEventKind::MovedDirectory& moved) {
                info = info.moved(moved.to, moved.repositoryRoot);
            },
            [&](const AgentEventKind::TurnStarted&) {
                state = working(Activity::thinking);
                // The mark is the current outputSequence, so it has to be taken before the turn's
                // first output is appended; entries of this turn then number above it.
                recordTurnStart(at);
                owed = {};
            },
            [&](const AgentEventKind::TurnEnded& ended) {
                // Only a failure shows as an error. Other outcomes, completed or not, leave the
                // agent idle.
                if (const auto* failed = std::get_if<TurnOutcome::Failed>(&ended.outcome.value)) {
                    state = {AgentState::Errored{ErrorReport{.summary = failed->reason}}};
                } else {
                    state = {AgentState::Idle{}};
                }
                currentCall.reset();
                compaction.reset();
            },
            [&](const AgentEventKind::CompletionHandoff& handoff) { completionHandoff(handoff.entry); },
            [&](const AgentEventKind::ContextCompactionStarted& started) {
                // A repeated start keeps the compaction already held, so its first details stand
                // until it ends.
                if (!compaction) compaction = started.compaction;
            },
            [&](const AgentEventKind::ContextCompactionFinished&) { compaction.reset(); },
            [&](const AgentEventKind::ToolCallStarted& started) { toolCallStarted(started.call, at); },
            [&](const AgentEventKind::ToolCallFinished& finished) {
                toolCallFinished(finished.call, finished.outcome, at);
            },
            [&](const AgentEventKind::Blocked& blocked) {
                state = {AgentState::Blocked{PendingRequest{blocked.request}}};
            },
            [&](const AgentEventKind::Unblocked& unblocked) {
                // The request the state holds is the one owed, whatever identifier the event names.
                if (std::holds_alternative<ApprovalResolution::DeniedByStatus>(unblocked.resolution.value)) {
                    // The operation must be copied before approvalResolved runs, because that
                    // replaces the Blocked state that holds it.
                    if (const auto* blocked = std::get_if<AgentState::Blocked>(&state.value)) {
                        if (const ApprovalRequest* approval = blocked->request.approvalRequest()) {
                            owed.deniedOperations.push_back(approval->operation);
                        }
                    }
                }
                approvalResolved({unblocked.id}, unblocked.resolution);
            },
            [&](const AgentEventKind::InputRequested& requested) {
                state = {AgentState::Blocked{PendingRequest{requested.request}}};
            },
            [&](const AgentEventKind::InputResolved& resolved) {
                if (std::holds_alternative<InputResolution::DeclinedByStatus>(resolved.resolution.value)) {
                    // Counted from the event alone; unlike a denied approval, it needs no request
                    // held in the state.
                    ++owed.declinedQuestions;
                }
                inputResolved({resolved.id}, resolved.resolution);
            },
            [&](const AgentEventKind::Errored& errored) {
                state = {AgentState::Errored{errored.report}};
                currentCall.reset();
                compaction.reset();
            },
            [&](const AgentEventKind::Unknown&) {},
        },
        kind.value);
}

// An answer the harness acts on leaves the session working: on the approved call, or thinking
// over a denial or an answer. A request handed back still waits, now in the harness's own
// prompt. Only an end the harness gave no outcome for leaves the state unknown.
void Agent::approvalResolved(const PendingRequestID& id, const ApprovalResolution& resolution) {
    // The generic lambda takes the resolutions not named here. An exact match wins over it, so the
    // named cases are unaffected, but a newly added resolution would silently end in Unknown.
    std::visit(Overloaded{
                   [&](const ApprovalResolution::Approved&) {
                       // Without a current call there is no activity to return to, so the agent
                       // shows as thinking until a call starts.
                       state = working(currentCall ? currentCall->activity : Activity::thinking);
                   },
                   [&](const ApprovalResolution::Denied&) { state = working(Activity::thinking); },
                   [&](const ApprovalResolution::DeniedByStatus&) { state = working(Activity::thinking); },
                   [&](const ApprovalResolution::PassedThrough&) { handedBack(id); },
                   [&](const auto&) { state = {AgentState::Unknown{}}; },
               },
               resolution.value);
}

void Agent::inputResolved(const PendingRequestID& id, const InputResolution& resolution) {
    std::visit(Overloaded{
                   [&](const InputResolution::Answered&) { state = working(Activity::thinking); },
                   [&](const InputResolution::Declined&) { state = working(Activity::thinking); },
                   [&](const InputResolution::DeclinedByStatus&) { state = working(Activity::thinking); },
                   [&](const InputResolution::PassedThrough&) { handedBack(id); },
                   [&](const auto&) { state = {AgentState::Unknown{}}; },
               },
               resolution.value);
}

// Keeps the agent blocked but marks the request as no longer answerable from here.
void Agent::handedBack(const PendingRequestID& id) {
    auto* blocked = std::get_if<AgentState::Blocked>(&state.value);
    if (!blocked) {
        state = {AgentState::Unknown{}};
        return;
    }
    // With another identifier the state already holds a different request, which must stay
    // answerable.
    if (blocked->request.id() == id) {
        std::visit([](auto& request) { request.answerable = false; }, blocked->request.value);
    }
}

// Called at the start and the end of a call, so paths named only at the end are recorded too.
// Every path counts as touched, but only those of a typing call as written.
void Agent::recordFiles(const ToolCall& call) {
    for (const std::string& path : call.filePaths) {
        touchedFiles.insert(path);
        if (call.activity == Activity::typing) writtenFiles.insert(path);
    }
}

void Agent::toolCallStarted(const ToolCall& call, Date at) {
    currentCall = call;
    recordFiles(call);
    state = working(call.activity);
    // The call's identifier serves as the stream identifier, which lets toolCallFinished find this
    // entry again. A repeated start with the same identifier replaces the entry instead of adding
    // a second one.
    appendOutput(OutputEntry::make({
        .kind = OutputEntry::Kind::tool,
        .text = call.operation.value_or(call.rawName),
        .timestamp = at,
        .streamID = call.callID,
        .isFinal = true,
        .activity = call.activity,
        .toolName = call.rawName,
        .summary = call.summary,
    }));
}

void Agent::toolCallFinished(const ToolCall& call, const ToolOutcome& outcome, Date at) {
    recordFiles(call);
    // If call A is current and B finishes, this is true and A stays current. When both identifiers
    // are absent they compare equal, so the end is taken as the current call's own.
    const bool anotherRuns = currentCall && currentCall->callID != call.callID;
    if (!anotherRuns) currentCall.reset();
    if (call.callID) {
        // The kind is checked as well, so that an entry of another kind under the same stream
        // identifier is not given a tool outcome. When the entry has already left the buffer, the
        // outcome is not shown.
        const auto index =
            output.lastIndexWhere(OutputStreamKey::of(call.callID), [&](const OutputEntry& entry) {
                return entry.kind == OutputEntry::Kind::tool && entry.streamID == call.callID;
            });
        if (index) {
            // A copy is edited and put back at the same index, so the entry keeps its sequence and
            // place.
            OutputEntry finished = output[*index];
            finished.outcome = outcome;
            if (auto* failed = std::get_if<ToolOutcome::Failed>(&finished.outcome->value)) {
                failed->output = normalizedOutputText(failed->output, OutputEntry::maximumLength);
            }
            finished.finishedAt = at;
            output.replace(*index, std::move(finished));
        }
    }
    if (!anotherRuns) {
        state = working(Activity::thinking);
        return;
    }
    // Another call's end, as a background subagent's on its lead, leaves the call that still runs
    // the agent's words, and a request that still waits keeps it blocked.
    if (!std::holds_alternative<AgentState::Blocked>(state.value)) state = working(currentCall->activity);
}

void Agent::completionHandoff(const OutputEntry& entry) {
    state = {AgentState::Idle{}};
    currentCall.reset();
    compaction.reset();
    if (!output.empty()) {
        const OutputEntry& newest = output.back();
        // With no turn recorded this is 0, so every entry with a positive sequence counts as part
        // of the current turn.
        const std::int64_t turnBegan = turnStarts.empty() ? 0 : turnStarts.back().afterSequence;
        // Drops a hand-off the turn's newest entry already shows. With the turn marked at 7, an
        // equal entry numbered 9 is a repeat; one numbered 7 belongs to an earlier turn, so the
        // hand-off is appended.
        const bool repeatsThisTurn =
            newest.sequence > turnBegan && newest.kind == entry.kind && newest.text == entry.text;
        if (repeatsThisTurn) return;
    }
    appendOutput(entry);
}

// Only fills gaps: a host, parent or hint already known is kept.
void Agent::adoptSessionInfo(const SessionInfo& newInfo) {
    if (!info.host) info.host = newInfo.host;
    if (!info.parentSessionID) info.parentSessionID = newInfo.parentSessionID;
    if (!info.displayHint) info.displayHint = newInfo.displayHint;
    // An observed start replaces an unobserved one once; after that the first observed time
    // stands.
    if (newInfo.startObserved && !info.startObserved) {
        info.startedAt = newInfo.startedAt;
        info.startObserved = true;
    }
}

void Agent::recordHost(const SessionHost& host, HostUpdate update) {
    // keepExisting only fills an absent host; any other update overwrites it.
    if (update == HostUpdate::keepExisting && info.host) return;
    info.host = host;
}

FloorID Agent::floor() const {
    return FloorID{info.projectPath()};
}

std::optional<ModelIdentity> Agent::modelIdentity() const {
    if (!telemetry) return std::nullopt;
    return telemetry->modelIdentity();
}

double Agent::timeInState(Date now) const {
    return now.secondsSince(lastEventAt);
}

double Agent::signalAge(Date now) const {
    // Before the first event there is no signal, so the age counts from the time given to the
    // constructor.
    return now.secondsSince(lastSignal ? lastSignal->eventTime : lastEventAt);
}

Liveness Agent::liveness(Date now, double thresholdSeconds) const {
    const double age = signalAge(now);
    // The limit itself is still fresh: with a threshold of 300, an age of 300 is Fresh and 300.5
    // is Stale.
    if (age > thresholdSeconds) return {Liveness::Stale{age}};
    return {Liveness::Fresh{}};
}

void Agent::appendOutput(OutputEntry entry) {
    if (entry.streamID) {
        const auto index =
            output.lastIndexWhere(OutputStreamKey::of(entry.streamID),
                                  [&](const OutputEntry& held) { return held.streamID == entry.streamID; });
        if (index) {
            // An update to a stream keeps the old number, so the entry stays in its place and in
            // its turn, and the numbers still rise through the buffer.
            entry.sequence = output[*index].sequence;
            output.replace(*index, std::move(entry));
            return;
        }
    }
    // Incremented first, so outputSequence equals the number of the newest entry added, which is
    // what recordTurnStart stores.
    entry.sequence = ++outputSequence;
    output.pushBack(std::move(entry));
    if (output.size() > outputBufferLimit) {
        output.dropFront(output.size() - outputBufferLimit);
        // Marks can only go stale when entries are dropped from the front, so pruning is needed
        // only here.
        pruneTurnStarts();
    }
}

void Agent::pruneTurnStarts() {
    if (output.empty()) return;
    const std::int64_t oldest = output.front().sequence;
    // Turn starts are recorded in ascending order (outputSequence never falls), so the ones to
    // drop are the oldest.
    std::size_t stale = 0;
    for (const TurnStart& start : turnStarts) {
        // A mark names the entry before its turn. With 50 as the oldest entry, mark 49 stays
        // because its turn begins at 50, while mark 48 goes because its first entry, 49, has left.
        if (start.afterSequence >= oldest - 1) break;
        ++stale;
    }
    turnStarts.dropFront(stale);
}

void Agent::recordTurnStart(Date at) {
    // Two starts with no output between them share a position. The later one replaces the earlier,
    // so each position has one mark and empty turns do not use up the limit.
    if (!turnStarts.empty() && turnStarts.back().afterSequence == outputSequence) turnStarts.dropBack();
    turnStarts.pushBack(TurnStart{.afterSequence = outputSequence, .at = at});
    if (turnStarts.size() > turnStartLimit) turnStarts.dropFront(turnStarts.size() - turnStartLimit);
}

}  // namespace glim
