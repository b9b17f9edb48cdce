/*
 * Drives a small approval story through one phase that moves from ready to working, waiting and
 * finished. `beginDemo` opens the session, `watchAssigned` raises the approval after a pause, and
 * `resolveApproval` accepts one answer and schedules `finishDemo`. A phase is checked and changed
 * in one lock hold, so a repeated or competing call finds it already moved. Events travel through
 * the continuation made by `start`; without one they are dropped. The same class also writes
 * letters, its role fixed at construction by the capabilities and provider.
 */
#include "GlimSimulation/WatchDemo/WatchDemoAdapter.hpp"

#include <chrono>
#include <utility>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSimulation/WatchDemo/WatchDemoScript.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"

namespace glim::sim {

namespace {

using namespace std::chrono_literals;

constexpr const char* cannotWriteLetters = "This demo agent cannot write Watch letters.";
constexpr double letterTimeLimitSeconds = 30;

HarnessIdentity identityFor(bool watcher) {
    if (watcher) return {HarnessID{"demo-watcher"}, "Demo Watcher", SpriteVariantID{"pi"}, "#7FC8D9"};
    return {HarnessID{"demo-worker"}, "Demo Worker", SpriteVariantID{"claude"}, "#E8A33D"};
}

// For the watcher, `supervisable` is false, which is what keeps `beginDemo` and
// `watchLetterRequest` from acting on it.
AdapterCapabilities capabilitiesFor(bool watcher) {
    const bool worker = !watcher;
    return AdapterCapabilities{
        .resolvesApprovals = worker,
        .resolutionMechanism = worker ? std::optional(ResolutionMechanism::hookDecision) : std::nullopt,
        .reportsApprovalRequests = worker,
        .reportsToolOutcomes = false,
        .reportsShellApprovalCommands = false,
        .timingFidelity = TimingFidelity::lossy,
        .requestsCompletionHandoffs = worker,
        .explainsScripts = false,
        .interruptsTurns = false,
        .supervisable = worker,
    };
}

std::optional<WatchProvider> providerFor(bool watcher) {
    if (!watcher) return std::nullopt;
    return WatchProvider{HarnessID{"demo-watcher"}, "simulated", "Local demo", std::nullopt};
}

}  // namespace

std::shared_ptr<WatchDemoAdapter> WatchDemoAdapter::make(bool watcher, sys::Url repository,
                                                         std::shared_ptr<const Clock> clock) {
    return std::make_shared<WatchDemoAdapter>(Passkey{}, watcher, std::move(repository), std::move(clock));
}

WatchDemoAdapter::WatchDemoAdapter(Passkey, bool watcher, sys::Url repository,
                                   std::shared_ptr<const Clock> clock)
    : identity_(identityFor(watcher)),
      capabilities_(capabilitiesFor(watcher)),
      watchProvider_(providerFor(watcher)),
      repository_(std::move(repository)),
      clock_(std::move(clock)) {}

WatchDemoAdapter::Demonstration WatchDemoAdapter::makeDemoRepository(const std::string& directory,
                                                                     std::shared_ptr<const Clock> clock) {
    auto registry = std::make_unique<AdapterRegistry>();
    const std::string repository = appendingPathComponent(directory, "limiter");
    const std::string tests = appendingPathComponent(repository, "Tests");
    // The demonstration runs without its fixture when the folder cannot be written.
    try {
        sys::createDirectories(tests);
        sys::writeFileAtomically(appendingPathComponent(tests, "RateLimiterTests"),
                                 WatchDemoScript::fixtureText());
    } catch (const Error&) {
    }
    auto worker = make(false, fileLocation(repository), clock);
    auto watcher = make(true, fileLocation(repository), clock);
    // The factories capture shared pointers, so an adapter lives at least as long as its factory,
    // and repeated calls return the same instance whatever the configuration.
    registry->registerAdapter(worker->identity(), [worker](const Configuration&) { return worker; });
    registry->registerAdapter(watcher->identity(), [watcher](const Configuration&) { return watcher; });
    return Demonstration{std::move(registry), std::move(worker)};
}

AdapterAvailability WatchDemoAdapter::availability(std::stop_token) {
    return AdapterAvailability::available("demo");
}

std::vector<SessionInfo> WatchDemoAdapter::existingSessions(std::stop_token) {
    return {};
}

AsyncStream<AgentEvent>::Stream WatchDemoAdapter::start(std::stop_token) {
    // Unbounded buffering keeps events that are yielded before the consumer begins to read.
    auto [stream, continuation] = AsyncStream<AgentEvent>::make(BufferingPolicy::unbounded());
    std::lock_guard lock(mutex_);
    continuation_ = std::move(continuation);
    // The explicit move is needed because `stream` is a structured binding, which a return does
    // not move by itself.
    return std::move(stream);
}

void WatchDemoAdapter::stop(std::stop_token) {
    std::lock_guard lock(mutex_);
    if (continuation_) continuation_->finish();
    continuation_.reset();
}

void WatchDemoAdapter::beginDemo() {
    {
        std::lock_guard lock(mutex_);
        // Test and change share one hold, so of two simultaneous calls one starts the demo and the
        // other returns.
        if (!capabilities_.supervisable.value_or(false) || phase_ != Phase::ready) return;
        phase_ = Phase::working;
    }
    // The lock is released by now because `emit` takes the same mutex, which is not recursive.
    const SessionID session = WatchDemoScript::demoSession(identity_.id);
    emit(AgentEventKind{AgentEventKind::SessionStarted{
        WatchDemoScript::demoSessionInfo(session, repository_, clock_->now())}});
    emit(AgentEventKind{AgentEventKind::TurnStarted{}});
}

void WatchDemoAdapter::watchAssigned(const SessionID& session, std::stop_token stopToken) {
    if (!isDemoSession(session) || phase() != Phase::working) return;
    // The mutex is free during the pause, so answers, stops and other calls can proceed. A false
    // result means the wait was cut short.
    if (!clock_->sleepForContinuous(2s, stopToken)) return;
    std::lock_guard lock(mutex_);
    // Checked again because things may have changed during the sleep. If two assignments wait at
    // once, the first to wake moves the phase to waiting and the second returns here, so one
    // approval is raised.
    if (phase_ != Phase::working || !continuation_ || stopToken.stop_requested()) return;
    phase_ = Phase::waiting;
    const Date now = clock_->now();
    ApprovalRequest request{
        .id = ApprovalID{std::string(WatchDemoScript::approvalID)},
        .session = session,
        .operation = "swift test",
        .toolName = "Bash",
        .shellCommand = "swift test",
        .requestedAt = now,
        .whereToGo = SessionLocation{.workingDirectory = repository_, .repositoryRoot = repository_},
        .answerable = true};
    // Yielded in the same hold that moved the phase, so no answer can overtake the request.
    continuation_->yield(
        AgentEvent{.session = session,
                   .kind = AgentEventKind{AgentEventKind::Blocked{ApprovalRequest::make(std::move(request))}},
                   .timestamp = now,
                   .observedAt = now});
}

void WatchDemoAdapter::resolveApproval(const ApprovalDecision&, const ApprovalRequest& request,
                                       std::stop_token) {
    {
        std::lock_guard lock(mutex_);
        // Moving the phase in the same hold means a second answer, like one for another session or
        // request, throws instead of ending the demo twice. The decision itself is not read.
        if (phase_ != Phase::waiting || !isDemoSession(request.session) ||
            request.id.rawValue != WatchDemoScript::approvalID)
            throw AdapterError::requestNoLongerPending(request.id);
        phase_ = Phase::finished;
    }
    // The clock is captured separately so the step can sleep without keeping the adapter alive.
    delayedSteps_.start([weak = weak_from_this(), clock = clock_](std::stop_token stop) {
        // The result is ignored: whether the sleep ran out or was stopped, the weak pointer
        // decides if there is still an adapter to finish.
        clock->sleepForContinuous(500ms, stop);
        if (std::shared_ptr<WatchDemoAdapter> adapter = weak.lock()) adapter->finishDemo();
    });
}

std::optional<WatchLetterRequest> WatchDemoAdapter::watchLetterRequest(const SessionID& session,
                                                                       Date completedAt, std::stop_token) {
    if (!isDemoSession(session) || !capabilities_.supervisable.value_or(false)) return std::nullopt;
    return WatchDemoScript::letterRequest(session, completedAt,
                                          sys::canonicalFileURLText(repository_.text()));
}

WatchProvider WatchDemoAdapter::checkWatcherReady(std::stop_token) {
    if (!watchProvider_) throw AdapterError::io(cannotWriteLetters);
    return *watchProvider_;
}

WatchLetter WatchDemoAdapter::writeWatchLetter(const WatchLetterRequest& request,
                                               const std::optional<std::string>& handoff,
                                               const WatchProvider& provider,
                                               const std::function<void()>& authorise,
                                               std::stop_token stopToken) {
    // An empty `watchProvider_` differs from any provider, so the worker is refused here as well
    // as a caller holding another provider.
    if (watchProvider_ != provider) throw AdapterError::io(cannotWriteLetters);
    // Runs after the provider check and before the writer starts, so an exception thrown by
    // `authorise` prevents the letter from being written.
    if (authorise) authorise();
    return request.write(identity_, std::string(WatchDemoScript::watcherExecutable),
                         WatchDemoScript::watcherArguments(handoff), {}, handoff, provider.model,
                         letterTimeLimitSeconds, std::move(stopToken));
}

WatchDemoAdapter::Phase WatchDemoAdapter::phase() const {
    std::lock_guard lock(mutex_);
    return phase_;
}

bool WatchDemoAdapter::isDemoSession(const SessionID& session) const {
    return session == WatchDemoScript::demoSession(identity_.id);
}

// Copies the continuation under the lock and yields after releasing it, so a consumer's reaction
// cannot block on `mutex_`. Callers must not hold the mutex.
void WatchDemoAdapter::emit(AgentEventKind kind) {
    std::optional<AsyncStream<AgentEvent>::Continuation> stream;
    {
        std::lock_guard lock(mutex_);
        stream = continuation_;
    }
    if (!stream) return;
    const Date now = clock_->now();
    stream->yield(AgentEvent{.session = WatchDemoScript::demoSession(identity_.id),
                             .kind = std::move(kind),
                             .timestamp = now,
                             .observedAt = now});
}

// Runs on the delayed step, after `resolveApproval` has set the phase to finished. The order
// matters to a consumer: the turn closes, the hand-off arrives while the session is still open,
// and the session ends last.
void WatchDemoAdapter::finishDemo() {
    emit(AgentEventKind{AgentEventKind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}});
    emit(AgentEventKind{AgentEventKind::CompletionHandoff{WatchDemoScript::handoffEntry(clock_->now())}});
    emit(AgentEventKind{AgentEventKind::SessionEnded{EndReason{EndReason::Finished{}}}});
}

}  // namespace glim::sim
