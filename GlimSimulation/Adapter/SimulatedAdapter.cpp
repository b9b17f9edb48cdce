/*
 * Plays the harness side of a conversation: it records what the owner decides and answers with
 * events on the stream opened by start. A denial with its own instruction leads to a short turn,
 * to a delayed second request or to the end of the turn, depending on the owner's status.
 * Interrupting takes two calls, one to fetch a token for the current turn and one to spend it, and
 * the aborted turn is reported a little later. Public calls check the capabilities before they
 * change anything.
 */
#include "GlimSimulation/Adapter/SimulatedAdapter.hpp"

#include <chrono>
#include <utility>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimSimulation/Adapter/SimulatedExplanation.hpp"
#include "GlimSimulation/Scripts/ScriptEvents.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"

namespace glim::sim {

namespace {

using namespace std::chrono_literals;

constexpr const char* explanationUnavailable = "Explanation is unavailable.";
constexpr const char* interruptUnavailable = "Interrupt is unavailable for this simulated session.";
constexpr const char* turnChanged = "The simulated turn changed.";
constexpr std::string_view slowExplanationMarker = "EXPLAIN_SLOW";

// A capability that was left unset counts as switched off.
bool isOn(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

}  // namespace

// The adapter must be owned by a shared_ptr, because the delayed steps reach it through
// weak_from_this. The private Passkey keeps outside code from constructing one directly, while
// make_shared still finds a public constructor.
std::shared_ptr<SimulatedAdapter> SimulatedAdapter::make(HarnessIdentity identity, bool resolves,
                                                         std::optional<bool> deliversReasons,
                                                         std::shared_ptr<const Clock> clock) {
    return std::make_shared<SimulatedAdapter>(Passkey{}, std::move(identity), resolves, deliversReasons,
                                              std::move(clock));
}

SimulatedAdapter::SimulatedAdapter(Passkey, HarnessIdentity identity, bool resolves,
                                   std::optional<bool> deliversReasons, std::shared_ptr<const Clock> clock)
    : identity_(std::move(identity)),
      capabilities_(capabilitiesFor(resolves, deliversReasons)),
      clock_(std::move(clock)) {}

// The second flag changes only deliversDecisionReason. With resolves true and deliversReasons
// false, denials are recorded but their reason is not echoed. With resolves false and
// deliversReasons true, resolveApproval still throws before the reason matters.
AdapterCapabilities SimulatedAdapter::capabilitiesFor(bool resolves, std::optional<bool> deliversReasons) {
    const bool r = resolves;
    return AdapterCapabilities{
        .resolvesApprovals = r,
        .resolutionMechanism = r ? std::optional(ResolutionMechanism::hookDecision) : std::nullopt,
        .reportsApprovalRequests = true,
        .reportsInputRequests = true,
        .resolvesInputRequests = r,
        .reportsToolCalls = true,
        .reportsToolOutcomes = r,
        .reportsFilePaths = r,
        .reportsApprovalDiff = r,
        .reportsShellApprovalCommands = r,
        .protectedFilePathPatterns = std::nullopt,
        .reportsErrors = true,
        .reportsTokenUsage = r,
        .reportsUsageLimits = false,
        .reportsContextCompaction = false,
        .reportsSessionTitle = r,
        .reportsAssistantOutput = r,
        .reportsToolOutput = r,
        .reportsResumeCommand = false,
        .discoversExistingSessions = true,
        .timingFidelity = TimingFidelity::realtime,
        .deliversDecisionReason = deliversReasons.value_or(r),
        .declinesInputRequests = r,
        .requestsCompletionHandoffs = r,
        .passesThroughRequests = false,
        .reportsSubagentTree = r,
        .explainsScripts = r,
        .interruptsTurns = r,
        // Watchable, so the simulation's Watch can be started, shown and stopped; it has no
        // evidence to give, which a letter's checkpoint records as the letter's absence.
        .supervisable = r,
    };
}

std::optional<ExplainProvider> SimulatedAdapter::explainProvider() const {
    if (!isOn(capabilities_.explainsScripts)) return std::nullopt;
    return ExplainProvider{identity_.id, identity_.displayName, "simulated"};
}

ScriptExplanation SimulatedAdapter::explainScript(const ScriptSource& script, std::stop_token stopToken) {
    if (!explainProvider()) throw AdapterError::io(explanationUnavailable);
    const bool slow = script.text().find(slowExplanationMarker) != std::string::npos;
    // A false result means the stop came before the wait was over, so no explanation is built.
    if (!clock_->sleepForContinuous(slow ? 10s : 2s, stopToken)) throw CancellationError();
    return simulatedExplanation(script);
}

AdapterAvailability SimulatedAdapter::availability(std::stop_token) {
    return AdapterAvailability::available("synthetic");
}

std::vector<SessionInfo> SimulatedAdapter::existingSessions(std::stop_token) {
    return {};
}

// The buffer is unbounded, so events yielded before anyone reads are kept. Calling start again
// replaces the continuation, and later events go to the newest stream.
AsyncStream<AgentEvent>::Stream SimulatedAdapter::start(std::stop_token) {
    auto [stream, continuation] = AsyncStream<AgentEvent>::make(BufferingPolicy::unbounded());
    std::lock_guard lock(mutex_);
    continuation_ = std::move(continuation);
    return std::move(stream);
}

// Clearing the continuation after finishing it makes later emits drop their events and a second
// stop do nothing.
void SimulatedAdapter::stop(std::stop_token) {
    std::lock_guard lock(mutex_);
    if (continuation_) continuation_->finish();
    continuation_.reset();
}

void SimulatedAdapter::resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                                       std::stop_token) {
    if (!capabilities_.resolvesApprovals) throw AdapterError::resolutionUnavailable(identity_.id);
    {
        // The lock ends with this block because emit and followInstruction take the same mutex,
        // which is not recursive. Holding it across them would deadlock.
        std::lock_guard lock(mutex_);
        resolved_.emplace_back(decision, request.id);
    }
    // Null for every decision other than a denial. Those are recorded and cause no event here.
    const auto* deny = std::get_if<ApprovalDecision::Deny>(&decision.value);
    if (deny == nullptr) return;
    if (capabilities_.deliversDecisionReason)
        emit(AgentEventKind{AgentEventKind::Output{
                 assistantEntry("received: " + deny->reason, clock_->now())}},
             request.session);
    // The default reason counts as no instruction: it may be echoed above, but no turn follows
    // from it.
    if (deny->reason == ApprovalQueue::defaultDenyReason) return;
    followInstruction(request);
}

// Decides what a denial with an instruction leads to. If the status does not decline, a complete
// turn is emitted: started, one line of output, completed. If it does, the session's first such
// denial schedules a retry, and any later one only completes the turn. So when request "a" is
// denied, "a-retry" appears, and denying that as well ends the exchange instead of producing
// retries for ever.
void SimulatedAdapter::followInstruction(const ApprovalRequest& request) {
    OwnerStatusProvider provider;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that the provider runs without the mutex; it may wait, or call back into
        // the adapter. With no provider set, the owner counts as available.
        provider = ownerStatusProvider_;
    }
    const OwnerStatus status = provider ? provider() : OwnerStatus::available;
    if (!declines(status)) {
        emit(AgentEventKind{AgentEventKind::TurnStarted{}}, request.session);
        emit(AgentEventKind{AgentEventKind::Output{
                 assistantEntry("I will follow that instruction on my next attempt.", clock_->now())}},
             request.session);
        emit(AgentEventKind{AgentEventKind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}},
             request.session);
        return;
    }
    bool firstTime = false;
    {
        std::lock_guard lock(mutex_);
        // The insertion is both test and mark: second is true only when the session was not yet in
        // the set. Doing both under one lock keeps two simultaneous denials from each scheduling a
        // retry.
        firstTime = statusRetriedSessions_.insert(request.session).second;
    }
    if (firstTime) {
        retryLater(request);
    } else {
        emit(AgentEventKind{AgentEventKind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}},
             request.session);
    }
}

// The request is captured by value, since the caller's reference may be gone when the step runs.
// Holding the adapter weakly keeps a pending retry from prolonging its life.
void SimulatedAdapter::retryLater(const ApprovalRequest& request) {
    delayedSteps_.start([weak = weak_from_this(), clock = clock_, request](std::stop_token stop) {
        // The result can be ignored: when the adapter's destruction cuts the wait short, the weak
        // pointer has already expired and the step ends just below.
        clock->sleepForContinuous(1s, stop);
        std::shared_ptr<SimulatedAdapter> adapter = weak.lock();
        if (!adapter) return;
        // The suffix gives the second request an id of its own, so its decision is recorded apart
        // from the first one. The date is read after the wait, so it is the time of the retry and
        // not of the original request.
        ApprovalRequest retry{.id = ApprovalID{request.id.rawValue + "-retry"},
                              .session = request.session,
                              .operation = request.operation,
                              .toolName = request.toolName,
                              .filePaths = request.filePaths,
                              .requestedAt = clock->now(),
                              .whereToGo = request.whereToGo,
                              .answerable = true};
        adapter->emit(AgentEventKind{AgentEventKind::Blocked{ApprovalRequest::make(std::move(retry))}},
                      request.session);
    });
}

// Only records the answer. Unlike declining, it emits nothing and leaves the turn open.
void SimulatedAdapter::answerInput(const InputRequest& request, const InputAnswer& answer, std::stop_token) {
    if (!capabilities_.resolvesInputRequests) throw AdapterError::resolutionUnavailable(identity_.id);
    std::lock_guard lock(mutex_);
    answered_.emplace_back(answer, request.id);
}

// Records the refusal first, then emits the echo and the completed turn in that order, outside the
// lock because emit takes it again.
void SimulatedAdapter::declineInput(const InputRequest& request, const std::string& reason, std::stop_token) {
    if (!capabilities_.declinesInputRequests) throw AdapterError::resolutionUnavailable(identity_.id);
    {
        std::lock_guard lock(mutex_);
        declined_.emplace_back(reason, request.id);
    }
    emit(AgentEventKind{AgentEventKind::Output{assistantEntry("received: " + reason, clock_->now())}},
         request.session);
    emit(AgentEventKind{AgentEventKind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}}, request.session);
}

void SimulatedAdapter::setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) {
    std::lock_guard lock(mutex_);
    handoffPolicy_ = std::move(policy);
}

// Two conditions must hold: the request itself is answerable, and the adapter has the capability
// for its kind, input or approval. It reads no state behind the mutex, so it can be called with or
// without the lock.
bool SimulatedAdapter::canAnswer(const PendingRequest& request) {
    if (request.isInput()) return request.answerable() && capabilities_.resolvesInputRequests;
    return request.answerable() && capabilities_.resolvesApprovals;
}

void SimulatedAdapter::passThrough(const PendingRequest& request, std::stop_token) {
    if (!canAnswer(request)) throw AdapterError::resolutionUnavailable(identity_.id);
    std::lock_guard lock(mutex_);
    passedThrough_.push_back(request.id());
}

// Asking for the root or for any recorded subagent returns a copy of the whole tree, not just the
// branch below that session. Other sessions get nothing.
std::optional<SubagentTree> SimulatedAdapter::subagentTree(const SessionID& session, std::stop_token) {
    std::lock_guard lock(mutex_);
    if (!teamTree_) return std::nullopt;
    if (teamTree_->root == session || teamTree_->record(session)) return teamTree_;
    return std::nullopt;
}

// The token pins the target to the turn running now. A missing capability and a session without a
// registered turn end in the same error.
SessionInterruptTarget SimulatedAdapter::interruptTarget(const SessionID& session, std::stop_token) {
    if (isOn(capabilities_.interruptsTurns)) {
        std::lock_guard lock(mutex_);
        if (auto found = interruptTurns_.find(session); found != interruptTurns_.end())
            return SessionInterruptTarget{session, found->second};
    }
    throw AdapterError::io(interruptUnavailable);
}

// The token must still match, so a target fetched for one turn cannot abort the next: if token A
// was fetched and the session has since registered B, the call throws and B stays. Erasing the
// entry makes each token good for one interrupt, and a repeated call throws too.
void SimulatedAdapter::interrupt(const SessionInterruptTarget& target, std::stop_token) {
    {
        std::lock_guard lock(mutex_);
        auto found = interruptTurns_.find(target.session);
        if (!isOn(capabilities_.interruptsTurns) || found == interruptTurns_.end() ||
            found->second != target.token)
            throw AdapterError::io(turnChanged);
        interruptTurns_.erase(found);
    }
    closeInterruptedTurnLater(target);
}

void SimulatedAdapter::closeInterruptedTurnLater(const SessionInterruptTarget& target) {
    delayedSteps_.start([weak = weak_from_this(), clock = clock_, target](std::stop_token stop) {
        clock->sleepForContinuous(250ms, stop);
        std::shared_ptr<SimulatedAdapter> adapter = weak.lock();
        if (!adapter) return;
        // Decided and yielded in one hold, so a turn registered meanwhile is never closed.
        std::lock_guard lock(adapter->mutex_);
        // An entry for the session means a new turn began during the 250 ms, and the abort would
        // end that one instead. A missing continuation means the stream was stopped.
        if (adapter->interruptTurns_.contains(target.session) || !adapter->continuation_) return;
        // Yields directly because emit would lock the mutex already held here. Building the event
        // takes no lock.
        adapter->continuation_->yield(adapter->event(
            AgentEventKind{AgentEventKind::TurnEnded{TurnOutcome{TurnOutcome::Aborted{}}}}, target.session));
    });
}

// A denial already being handled keeps the provider it copied; the new one applies from the next.
void SimulatedAdapter::setOwnerStatusProvider(OwnerStatusProvider provider) {
    std::lock_guard lock(mutex_);
    ownerStatusProvider_ = std::move(provider);
}

// Returns a copy, as the three accessors below do, so a caller can go through it while other
// threads add entries.
std::vector<std::pair<ApprovalDecision, ApprovalID>> SimulatedAdapter::resolved() const {
    std::lock_guard lock(mutex_);
    return resolved_;
}

std::vector<std::pair<InputAnswer, InputRequestID>> SimulatedAdapter::answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
}

std::vector<std::pair<std::string, InputRequestID>> SimulatedAdapter::declined() const {
    std::lock_guard lock(mutex_);
    return declined_;
}

std::vector<PendingRequestID> SimulatedAdapter::passedThrough() const {
    std::lock_guard lock(mutex_);
    return passedThrough_;
}

// The mutex is held only while the continuation is copied, so callers must not hold it themselves.
// Events from one thread keep their order, but those of two threads may interleave.
void SimulatedAdapter::emit(AgentEventKind kind, const SessionID& session) {
    if (std::optional<Continuation> stream = continuation()) stream->yield(event(std::move(kind), session));
}

std::optional<SimulatedAdapter::Continuation> SimulatedAdapter::continuation() const {
    std::lock_guard lock(mutex_);
    return continuation_;
}

AgentEvent SimulatedAdapter::event(AgentEventKind kind, const SessionID& session) const {
    // One reading serves both fields, so the event counts as observed at the very moment it
    // happened.
    const Date now = clock_->now();
    return AgentEvent{.session = session, .kind = std::move(kind), .timestamp = now, .observedAt = now};
}

// Overwriting the entry makes targets that hold the session's earlier token stale, and interrupt
// then refuses them. It locks the mutex itself, so it must be called without it.
std::string SimulatedAdapter::freshInterruptToken(const SessionID& session) {
    std::string token = UUID::random().uuidString();
    std::lock_guard lock(mutex_);
    interruptTurns_[session] = token;
    return token;
}

// Takes the stream as an argument instead of reading the current one, so a batch stays on one
// stream even if start or stop runs in between. It takes no lock.
void SimulatedAdapter::yieldAll(const Continuation& stream, const std::vector<AgentEvent>& events) {
    for (const AgentEvent& each : events) stream.yield(each);
}

}  // namespace glim::sim
