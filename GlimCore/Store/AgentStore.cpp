/*
 * Folds the events of agent sessions into tables of agents and open requests, and sends the result
 * to subscribers as snapshots. `apply` passes an event to applyLocked, which picks the handler for
 * its kind, and publishLocked builds one snapshot for all subscribers. mutex_ guards the tables,
 * and methods named "Locked" rely on the caller to hold it; applyMutex_, taken before it, keeps
 * events in order while a request is assessed with mutex_ free. Agents are shared with snapshots
 * and copied before a write when a snapshot still holds them. The history reports changes through
 * a link that the destructor cuts first.
 */
#include "GlimCore/Store/AgentStore.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <variant>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Store/RequestEnding.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/LocalDay.hpp"
#include "GlimSystem/Time/Seconds.hpp"

namespace glim {

namespace {

constexpr const char* liveParentRequired = "Choose a live parent session in the running Glimagents app.";

// Keeps the order of the remaining entries, and does nothing when the id is absent.
template <class ID>
void eraseAll(std::vector<ID>& order, const ID& id) {
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
}

bool isReplayed(const AgentEvent& event) {
    return event.delivery == Delivery::replayed;
}

// History entries are found by session and request together, so equal request ids in two sessions
// stay separate there.
RequestRecord::ID historyKey(const SessionID& session, PendingRequestID request) {
    return {session, std::move(request)};
}

}  // namespace

// Shared by the store and the callback it gives to the history. The callback owns a reference, so
// the mutex it locks exists even when the store is gone; it then finds a null pointer and does
// nothing.
struct AgentStore::HistoryLink {
    std::mutex mutex;
    AgentStore* store = nullptr;  // guarded by mutex; cleared first thing by the destructor
};

// Takes the link's mutex first and mutex_ second, inside publishNow. Taking them in the opposite
// order elsewhere could deadlock.
void AgentStore::historyChanged(const std::shared_ptr<HistoryLink>& link) {
    // Held while publishing, so the store's destructor waits for a report already under way.
    std::lock_guard guard(link->mutex);
    if (link->store) link->store->publishNow();
}

// The store has to be owned by a shared_ptr, because `subscribe` uses weak_from_this to let a
// finished stream find its store. On a store built any other way that pointer would be empty.
std::shared_ptr<AgentStore> AgentStore::make(Settings settings) {
    return std::make_shared<AgentStore>(std::move(settings));
}

// Members are initialized in the order of their declaration, whatever the order here.
// historyPersisted_ has to come before history_, which moves the persistence out of the settings,
// and historyLink_ has to come before it too, since the callback copies the link.
AgentStore::AgentStore(Settings settings)
    : stallThreshold_(settings.stallThreshold),
      historyClassifier_(std::move(settings.historyClassifier)),
      clock_(std::move(settings.clock)),
      timeZone_(std::move(settings.timeZone)),
      historyPersisted_(settings.historyPersistence != nullptr),
      historyLink_(std::make_shared<HistoryLink>()),
      history_(std::move(settings.historyPersistence), [link = historyLink_] { historyChanged(link); }),
      circles_(settings.circlesThresholds) {
    historyDay_ = startOfDayLocked(clock_->now());
    // The link is filled in last, so a report that arrives during construction finds no store and
    // publishes nothing from a half-built one.
    std::lock_guard guard(historyLink_->mutex);
    historyLink_->store = this;
}

// The order matters: cutting the link ends reports from the history, stopping the clock ends the
// task that uses `this`, and after that the subscribers are let go while the members still exist.
AgentStore::~AgentStore() {
    {
        std::lock_guard guard(historyLink_->mutex);
        historyLink_->store = nullptr;
    }
    stopClock();
    // Declared outside the locked block so that the continuations are destroyed after mutex_ is
    // released, since that may finish streams and run their handlers.
    Subscribers subscribers;
    {
        std::lock_guard lock(mutex_);
        subscribers.swap(subscribers_);
    }
}

// Registering a known harness again replaces its identity and capabilities but keeps its place in
// identityOrder_, which sets the order of harnesses in snapshots. Nothing is published here; the
// change shows in the next snapshot.
void AgentStore::registerHarness(HarnessIdentity identity, AdapterCapabilities capabilities) {
    std::lock_guard lock(mutex_);
    // Copied because `identity` is moved into the map below while the id is still needed for the
    // capabilities.
    const HarnessID id = identity.id;
    if (!identities_.contains(id)) identityOrder_.push_back(id);
    identities_.insert_or_assign(id, std::move(identity));
    capabilities_.insert_or_assign(id, std::move(capabilities));
}

std::optional<AdapterCapabilities> AgentStore::capabilities(const HarnessID& harness) const {
    std::lock_guard lock(mutex_);
    return capabilitiesLocked(harness);
}

std::optional<HarnessIdentity> AgentStore::identity(const HarnessID& harness) const {
    std::lock_guard lock(mutex_);
    const auto found = identities_.find(harness);
    if (found == identities_.end()) return std::nullopt;
    return found->second;
}

void AgentStore::setOwnerStatusKeepingError(OwnerStatus status) {
    std::lock_guard lock(mutex_);
    setOwnerStatusLocked(status, ownerStatusPersistenceError_);
}

void AgentStore::setOwnerStatus(OwnerStatus status, std::optional<std::string> persistenceError) {
    std::lock_guard lock(mutex_);
    setOwnerStatusLocked(status, std::move(persistenceError));
}

// An unchanged status with an unchanged error publishes nothing. Any status but available also
// ends passthrough for all agents, which matches setPassthrough: it refuses to turn passthrough on
// unless the owner is available.
void AgentStore::setOwnerStatusLocked(OwnerStatus status, std::optional<std::string> persistenceError) {
    if (status == ownerStatus_ && persistenceError == ownerStatusPersistenceError_) return;
    ownerStatus_ = status;
    ownerStatusPersistenceError_ = std::move(persistenceError);
    if (status != OwnerStatus::available) {
        for (auto entry = agents_.begin(); entry != agents_.end(); ++entry) {
            // Agents without the flag are left alone, because editLocked would copy each one that
            // a snapshot still shares.
            if (entry->second->isPassthrough) editLocked(entry).isPassthrough = false;
        }
    }
    publishLocked(clock_->now());
}

// Returns true when the flag changed and was published. An unknown session, a flag that already
// has this value, or a refused request gives false. The owner's status and the harness's
// capabilities are checked for turning it on; turning it off needs neither.
bool AgentStore::setPassthrough(const SessionID& session, bool enabled) {
    std::lock_guard lock(mutex_);
    const auto entry = agents_.find(session);
    if (entry == agents_.end() || entry->second->isPassthrough == enabled) return false;
    if (enabled) {
        const auto found = capabilities_.find(entry->second->harness);
        if (ownerStatus_ != OwnerStatus::available || found == capabilities_.end() ||
            !found->second.passesThroughRequests) {
            return false;
        }
    }
    editLocked(entry).isPassthrough = enabled;
    publishLocked(clock_->now());
    return true;
}

// Live here means present, not dismissed and without a parent; anything else throws. The agent is
// returned as a copy, so the caller can use it after the lock is released.
Agent AgentStore::liveAgent(const SessionID& session) const {
    std::lock_guard lock(mutex_);
    const auto entry = agents_.find(session);
    if (entry == agents_.end() || entry->second->dismissedAt || entry->second->info.parentSessionID) {
        throw AdapterError::io(liveParentRequired);
    }
    return *entry->second;
}

Snapshot AgentStore::snapshot() const {
    std::lock_guard lock(mutex_);
    return makeSnapshotLocked(clock_->now());
}

Snapshot AgentStore::makeSnapshot(Date date) const {
    std::lock_guard lock(mutex_);
    return makeSnapshotLocked(date);
}

// The number is raised under the same lock that covers the snapshot, so of two numbered snapshots
// the one with the higher number was taken later, even when they reach a receiver out of order.
AgentStore::NumberedSnapshot AgentStore::makeNumberedSnapshot(Date date) const {
    std::lock_guard lock(mutex_);
    return {++numberedSnapshots_, makeSnapshotLocked(date)};
}

// Replaces a running clock. The old task is swapped out under the lock and ends when `previous`
// goes out of scope at the return, so for a moment both clocks may tick.
void AgentStore::startClock(double intervalSeconds) {
    // The previous task is joined outside the lock: it may be waiting for the lock to tick.
    std::optional<Task> previous;
    // A negative interval is raised to zero.
    const auto interval = std::max(durationFromSeconds(intervalSeconds), std::chrono::nanoseconds::zero());
    {
        std::lock_guard lock(mutex_);
        previous.swap(clockTask_);
        // The task reaches the store through `this`: the destructor stops and joins it first.
        clockTask_.emplace([this, interval, clock = clock_](std::stop_token stop) {
            while (clock->sleepFor(interval, stop)) tick(clock->now());
        });
    }
}

// Does nothing when no clock runs, so it can be called again. `stopped` is destroyed after the
// inner block has released mutex_, which a tick under way may need in order to finish. For the
// same reason callers must not hold mutex_.
void AgentStore::stopClock() {
    std::optional<Task> stopped;
    {
        std::lock_guard lock(mutex_);
        stopped.swap(clockTask_);
    }
}

// Publishes when time alone has changed what subscribers see: the history dropped entries, a new
// local day began, or an agent crossed the stall threshold since the last publication. Returns
// whether it published.
bool AgentStore::tick(Date date) {
    std::lock_guard lock(mutex_);
    const Date day = startOfDayLocked(date);
    const bool sameDay = day == historyDay_;
    historyDay_ = day;
    // Called on its own line so that pruning happens on each tick; inside the condition below,
    // short-circuiting could skip it.
    const bool pruned = history_.prune(date);
    std::map<SessionID, bool> freshness = refreshFreshnessLocked(date);
    if (!pruned && sameDay && freshness == publishedFreshness_) return false;
    publishLocked(date);
    return true;
}

// Usage for a harness that is not registered is dropped, and a report equal to the stored one
// publishes nothing.
void AgentStore::updateUsage(UsageSnapshot usage) {
    std::lock_guard lock(mutex_);
    if (!identities_.contains(usage.harness)) return;
    const auto stored = usage_.find(usage.harness);
    if (stored != usage_.end() && stored->second == usage) return;
    // Copied first, because the key must not be read from `usage` while the same call moves it.
    const HarnessID harness = usage.harness;
    usage_.insert_or_assign(harness, std::move(usage));
    publishLocked(clock_->now());
}

void AgentStore::updateRecovery(RecoverySnapshot recovery) {
    std::lock_guard lock(mutex_);
    if (recovery == recovery_) return;
    recovery_ = std::move(recovery);
    publishLocked(clock_->now());
}

// Returns a copy, oldest event first.
std::vector<AgentEvent> AgentStore::recentEvents() const {
    std::lock_guard lock(mutex_);
    return {recentEvents_.begin(), recentEvents_.end()};
}

// The new stream starts with the current state, so a subscriber need not wait for a change. The
// handler holds a weak pointer, so an open subscription does not keep the store alive.
AsyncStream<Snapshot>::Stream AgentStore::subscribe(BufferingPolicy policy) {
    auto [stream, continuation] = AsyncStream<Snapshot>::make(policy);
    const UUID id = UUID::random();
    // Runs on the consumer's thread when it gives up, never under the store's lock.
    continuation.onTermination([store = weak_from_this(), id](Termination) {
        if (const std::shared_ptr<AgentStore> alive = store.lock()) alive->removeSubscriber(id);
    });
    std::lock_guard lock(mutex_);
    // The first snapshot and the registration share one hold of the lock: no publication can fall
    // between them and be missed, and none can arrive before the first snapshot.
    continuation.yield(makeSnapshotLocked(clock_->now()));
    subscribers_.insert_or_assign(id, std::move(continuation));
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(stream);
}

void AgentStore::removeSubscriber(const UUID& id) {
    // Dropping the last continuation finishes the stream, which may run its handler: outside
    // the lock.
    std::optional<AsyncStream<Snapshot>::Continuation> removed;
    // Locals are destroyed in reverse order, so the lock declared here is released before
    // `removed` is destroyed. Swapping the two declarations would drop the continuation under the
    // lock.
    std::lock_guard lock(mutex_);
    const auto found = subscribers_.find(id);
    // publishLocked may have erased the subscriber already, after its yield reported the stream as
    // terminated.
    if (found == subscribers_.end()) return;
    removed.emplace(std::move(found->second));
    subscribers_.erase(found);
}

// applyMutex_ spans the assessment and the update, so a second event cannot overtake one that is
// still being assessed. With Publish::no the change waits for a later publication, which lets a
// caller apply several events and send one snapshot.
void AgentStore::apply(const AgentEvent& event, Publish publish) {
    std::lock_guard order(applyMutex_);
    // Runs before mutex_ is taken, because historyAssessment locks it for a short read and then
    // classifies with it free. Readers and ticks are not held up by the classifier.
    const std::optional<RiskClassifier::Assessment> assessment = historyAssessment(event);
    std::lock_guard lock(mutex_);
    applyLocked(event, assessment);
    if (publish == Publish::yes) publishLocked(clock_->now());
}

void AgentStore::consume(AsyncStream<AgentEvent>::Stream& events, std::stop_token stop) {
    while (std::optional<AgentEvent> event = events.next(stop)) apply(*event);
}

std::map<SessionID, bool> AgentStore::refreshFreshness(Date date) const {
    std::lock_guard lock(mutex_);
    return refreshFreshnessLocked(date);
}

void AgentStore::publish(Date date) {
    std::lock_guard lock(mutex_);
    publishLocked(date);
}

void AgentStore::publishNow() {
    std::lock_guard lock(mutex_);
    publishLocked(clock_->now());
}

// The history is called without mutex_ here, as in clearHistory and flushHistory; publishNow takes
// the lock afterwards.
void AgentStore::restoreHistory() {
    if (history_.restore(clock_->now())) publishNow();
}

// Publishes whatever the outcome, and passes the history's result on to the caller.
bool AgentStore::clearHistory() {
    const bool written = history_.clear(clock_->now());
    publishNow();
    return written;
}

void AgentStore::flushHistory() {
    if (!historyPersisted_) return;
    history_.flush();
    publishNow();
}

void AgentStore::resolveApproval(const ApprovalID& id, const ApprovalResolution& resolution,
                                 ResolutionRoute route, bool reasonGiven, Date date,
                                 const std::optional<SessionID>& session, const std::optional<UUID>& ruleID) {
    std::lock_guard lock(mutex_);
    resolveApprovalLocked(id, resolution, route, reasonGiven, date, session, ruleID);
}

void AgentStore::resolveInput(const InputRequestID& id, const InputResolution& resolution,
                              ResolutionRoute route, Date date, const std::optional<SessionID>& session) {
    std::lock_guard lock(mutex_);
    resolveInputLocked(id, resolution, route, date, session);
}

// The owner lets the request through. The request's own session is passed along, so its history
// entry and its agent are still updated when the request has already left the pending table.
void AgentStore::resolveRequest(const PendingRequest& request, Date date) {
    std::lock_guard lock(mutex_);
    if (const ApprovalRequest* approval = request.approvalRequest()) {
        resolveApprovalLocked(approval->id, {ApprovalResolution::PassedThrough{}}, ResolutionRoute::owner,
                              false, date, approval->session, std::nullopt);
    } else if (const InputRequest* question = request.inputRequest()) {
        resolveInputLocked(question->id, {InputResolution::PassedThrough{}}, ResolutionRoute::owner, date,
                           question->session);
    }
}

// Records the request and its approval in one hold of mutex_. applyLocked does not publish and
// resolveApprovalLocked publishes at its end, so no snapshot shows the request waiting for an
// answer that the rule has already given. Events other than Blocked are ignored.
void AgentStore::applyApprovedByRule(const AgentEvent& event, const UUID& ruleID) {
    const auto* blocked = std::get_if<AgentEventKind::Blocked>(&event.kind.value);
    if (!blocked) return;
    std::lock_guard order(applyMutex_);
    const std::optional<RiskClassifier::Assessment> assessment = historyAssessment(event);
    std::lock_guard lock(mutex_);
    applyLocked(event, assessment);
    resolveApprovalLocked(blocked->request.id, {ApprovalResolution::Approved{}}, ResolutionRoute::rule, false,
                          clock_->now(), blocked->request.session, ruleID);
}

// Takes effect for an agent that is shown as errored and does nothing otherwise. The shown state
// comes from a snapshot made before any change, and dismissTreeLocked uses the same one to judge
// the subagents.
void AgentStore::dismiss(const SessionID& session, Date date) {
    std::lock_guard lock(mutex_);
    const auto entry = agents_.find(session);
    if (entry == agents_.end()) return;
    const Snapshot before = makeSnapshotLocked(date);
    if (!std::holds_alternative<AgentState::Errored>(before.shownState(*entry->second).value)) return;
    dismissTreeLocked(session, date, before);
    publishLocked(date);
}

// Publishes when the tracker reports that the new thresholds made a difference.
void AgentStore::setCirclesThresholds(CirclesThresholds thresholds) {
    std::lock_guard lock(mutex_);
    if (circles_.setThresholds(thresholds)) publishLocked(clock_->now());
}

void AgentStore::dismissCircles(const SessionID& session, Date date) {
    std::lock_guard lock(mutex_);
    const AgentPresence presence = agents_.contains(session) ? AgentPresence::present : AgentPresence::absent;
    if (circles_.dismiss(session, presence, capabilitiesLocked(session.harness))) publishLocked(date);
}

// Returns an agent that may be written to, or null for an unknown session. Asking for it may
// already copy the agent, so code that merely reads looks in agents_ directly.
Agent* AgentStore::agentLocked(const SessionID& session) {
    const auto entry = agents_.find(session);
    if (entry == agents_.end()) return nullptr;
    return &editLocked(entry);
}

// Copy on write: an agent that a snapshot shares is replaced in the table by a copy, and the
// snapshot keeps the state it was made with. A reference obtained before this call may therefore
// point to the old agent.
Agent& AgentStore::editLocked(std::map<SessionID, std::shared_ptr<Agent>>::iterator entry) {
    // Only the store creates references to its agents, and only under the lock, so a count of
    // one means no snapshot shares this one.
    if (entry->second.use_count() != 1) entry->second = std::make_shared<Agent>(*entry->second);
    return *entry->second;
}

// Gathers the whole visible state. Dismissed agents are left out although they stay in agents_,
// and requests come in the order of their arrival, which the order vectors keep because the lookup
// tables do not.
Snapshot AgentStore::makeSnapshotLocked(Date date) const {
    Snapshot snapshot;
    snapshot.agents.reserve(agents_.size());
    for (const auto& [session, agent] : agents_) {
        if (!agent->dismissedAt) snapshot.agents.emplace_back(std::shared_ptr<const Agent>(agent));
    }
    snapshot.approvals.reserve(approvalOrder_.size());
    for (const ApprovalID& id : approvalOrder_) {
        if (const auto found = approvals_.find(id); found != approvals_.end())
            snapshot.approvals.push_back(found->second);
    }
    snapshot.inputRequests.reserve(inputOrder_.size());
    for (const InputRequestID& id : inputOrder_) {
        if (const auto found = inputs_.find(id); found != inputs_.end())
            snapshot.inputRequests.push_back(found->second);
    }
    for (const HarnessID& harness : identityOrder_) {
        const auto identity = identities_.find(harness);
        const auto capabilities = capabilities_.find(harness);
        // A harness is listed once both its identity and its capabilities are known; usage is
        // optional.
        if (identity == identities_.end() || capabilities == capabilities_.end()) continue;
        const auto usage = usage_.find(harness);
        snapshot.harnesses.push_back(HarnessStatus{
            identity->second, capabilities->second,
            usage == usage_.end() ? std::nullopt : std::optional<UsageSnapshot>(usage->second)});
    }
    snapshot.generatedAt = date;
    snapshot.stallThreshold = stallThreshold_;
    snapshot.ownerStatus = ownerStatus_;
    snapshot.ownerStatusPersistenceError = ownerStatusPersistenceError_;
    snapshot.outcomeHistory = SharedValue<OutcomeHistorySnapshot>(history_.snapshot());
    snapshot.recovery = recovery_;
    // Comes last because shownState reads the agents and requests filled in above.
    if (!circles_.turns().empty()) {
        // Computed once and passed to each shownState call, instead of being rebuilt for every
        // agent.
        const std::vector<PendingRequest> pending = snapshot.pendingRequests();
        for (const Agent& agent : snapshot.agents) {
            std::optional<CirclesNote> note = circles_.note(agent.id, capabilitiesLocked(agent.harness));
            // A note is shown for an agent that is working and has no compaction recorded. The
            // others keep their note in the tracker, and it can appear in a later snapshot.
            if (!note || agent.compaction) continue;
            if (std::holds_alternative<AgentState::Working>(snapshot.shownState(agent, pending).value)) {
                snapshot.circlesNotes.emplace(agent.id, std::move(*note));
            }
        }
    }
    return snapshot;
}

// Maps each agent, dismissed ones included, to whether its last signal is recent enough. `tick`
// compares the result with the one stored at the last publication.
std::map<SessionID, bool> AgentStore::refreshFreshnessLocked(Date date) const {
    std::map<SessionID, bool> freshness;
    for (const auto& [session, agent] : agents_) {
        // An age equal to the threshold is still fresh: with a threshold of 60 seconds, 60 is
        // fresh and 61 is not. The agents come in key order, so the hint at the end is right and
        // each insertion is cheap.
        freshness.emplace_hint(freshness.end(), session, !(stallThreshold_ < agent->signalAge(date)));
    }
    return freshness;
}

void AgentStore::publishLocked(Date date) {
    const Snapshot snapshot = makeSnapshotLocked(date);
    // Stored on each publication, with or without subscribers, so that `tick` measures change
    // against what was last sent.
    publishedFreshness_ = refreshFreshnessLocked(date);
    for (auto subscriber = subscribers_.begin(); subscriber != subscribers_.end();) {
        // A terminated stream has already run its handler, so dropping it here runs nothing.
        if (subscriber->second.yield(snapshot) == YieldResult::terminated) {
            subscriber = subscribers_.erase(subscriber);
        } else {
            ++subscriber;
        }
    }
}

// Logs the event, hands it to the handler for its kind, then updates the host and the circles
// tracker. It does not publish; that is left to the caller.
void AgentStore::applyLocked(const AgentEvent& event,
                             const std::optional<RiskClassifier::Assessment>& assessment) {
    // Logged before it is handled, so events that turn out to have no effect are in the list as
    // well.
    recentEvents_.push_back(event);
    while (recentEvents_.size() > recentEventLimit) recentEvents_.pop_front();

    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, AgentEventKind::SessionStarted>) {
                sessionStartedLocked(event, kind.info);
            } else if constexpr (std::is_same_v<K, AgentEventKind::SessionEnded>) {
                // Losing track of a session does not mean that it ended, so its open requests are
                // closed as relinquished instead of as ended with the session.
                endSessionLocked(event.session, event.timestamp,
                                 !std::holds_alternative<EndReason::LostTrack>(kind.reason.value));
            } else if constexpr (std::is_same_v<K, AgentEventKind::Blocked>) {
                blockedLocked(event, kind.request, assessment);
            } else if constexpr (std::is_same_v<K, AgentEventKind::InputRequested>) {
                inputRequestedLocked(event, kind.request);
            } else if constexpr (std::is_same_v<K, AgentEventKind::Unblocked>) {
                // The request leaves the tables and its history entry is completed before the
                // agent hears of the answer. An unknown session still gets the first part, while
                // the agent's part is skipped.
                dropApprovalLocked(kind.id, event.session, kind.resolution, event.timestamp,
                                   ResolutionRoute::harness, false, event.delivery, std::nullopt);
                if (Agent* agent = agentLocked(event.session)) agent->apply(event);
            } else if constexpr (std::is_same_v<K, AgentEventKind::InputResolved>) {
                dropInputLocked(kind.id, event.session, kind.resolution, event.timestamp,
                                ResolutionRoute::harness, event.delivery);
                if (Agent* agent = agentLocked(event.session)) agent->apply(event);
            } else {
                if (Agent* agent = agentLocked(event.session)) agent->apply(event);
            }
        },
        event.kind.value);

    // Stands after the dispatch so that the host carried by a SessionStarted event reaches the
    // agent that the event has just created. A replayed event may be older than what is known, so
    // it does not replace a recorded host.
    if (event.sessionHost) {
        if (Agent* agent = agentLocked(event.session)) {
            agent->recordHost(*event.sessionHost, isReplayed(event) ? Agent::HostUpdate::keepExisting
                                                                    : Agent::HostUpdate::replace);
        }
    }
    // Presence is read after the dispatch: a session that this event ended counts as absent, one
    // that it started as present.
    circles_.track(event, agents_.contains(event.session) ? AgentPresence::present : AgentPresence::absent,
                   capabilitiesLocked(event.session.harness));
}

// A second start of a known session updates its info and keeps its state. A new agent starts idle,
// with the neutral sprite when its harness is not registered.
void AgentStore::sessionStartedLocked(const AgentEvent& event, const SessionInfo& info) {
    if (Agent* agent = agentLocked(event.session)) {
        agent->adoptSessionInfo(info);
        return;
    }
    const auto identity = identities_.find(event.session.harness);
    SpriteVariantID sprite =
        identity == identities_.end() ? SpriteVariantID::neutral() : identity->second.spriteVariant;
    agents_.emplace(event.session, std::make_shared<Agent>(info, event.session.harness, std::move(sprite),
                                                           AgentState{AgentState::Idle{}}, event.timestamp));
}

// Gives nothing for events other than Blocked and for a request that the history already holds,
// since recordPendingLocked would not record it again.
std::optional<RiskClassifier::Assessment> AgentStore::historyAssessment(const AgentEvent& event) const {
    const auto* blocked = std::get_if<AgentEventKind::Blocked>(&event.kind.value);
    if (!blocked) return std::nullopt;
    const ApprovalRequest& request = blocked->request;
    std::optional<AdapterCapabilities> capabilities;
    std::optional<sys::Url> workingDirectory;
    std::optional<sys::Url> repositoryRoot;
    {
        // The context is copied out in a short locked block, so the classifier below works on
        // values that other threads cannot change and runs with mutex_ free.
        std::lock_guard lock(mutex_);
        if (history_.holds(historyKey(request.session, {request.id}))) return std::nullopt;
        capabilities = capabilitiesLocked(request.session.harness);
        if (const auto agent = agents_.find(request.session); agent != agents_.end()) {
            workingDirectory = agent->second->info.workingDirectory;
            repositoryRoot = agent->second->info.repositoryRoot;
        }
    }
    return historyClassifier_.assess(request, capabilities, workingDirectory, repositoryRoot);
}

// The first record of a request stands; a repeated report leaves it alone. An unknown agent or
// harness is passed on as a null pointer.
void AgentStore::recordPendingLocked(const PendingRequest& request, const AgentEvent& event,
                                     const std::optional<RiskClassifier::Assessment>& assessment) {
    if (history_.holds(historyKey(request.session(), request.id()))) return;
    const auto agent = agents_.find(request.session());
    const auto identity = identities_.find(request.session().harness);
    history_.recordPending(request, agent == agents_.end() ? nullptr : agent->second.get(),
                           identity == identities_.end() ? nullptr : &identity->second, assessment,
                           event.observedAt, event.delivery);
}

void AgentStore::blockedLocked(const AgentEvent& event, const ApprovalRequest& request,
                               const std::optional<RiskClassifier::Assessment>& assessment) {
    // A replayed request that was answered before.
    if (history_.answered(historyKey(request.session, {request.id}))) return;
    // Recorded before the agent applies the event, so the history is given the agent as it was
    // before it became blocked.
    recordPendingLocked({request}, event, assessment);
    // A repeated id replaces the stored request but keeps its place in the order, and the id is
    // not listed twice.
    if (!approvals_.contains(request.id)) approvalOrder_.push_back(request.id);
    approvals_.insert_or_assign(request.id, request);
    if (Agent* agent = agentLocked(event.session)) agent->apply(event);
}

// Follows the same steps as blockedLocked, with no risk assessment because questions are not
// classified.
void AgentStore::inputRequestedLocked(const AgentEvent& event, const InputRequest& request) {
    if (history_.answered(historyKey(request.session, {request.id}))) return;
    recordPendingLocked({request}, event, std::nullopt);
    if (!inputs_.contains(request.id)) inputOrder_.push_back(request.id);
    inputs_.insert_or_assign(request.id, request);
    if (Agent* agent = agentLocked(event.session)) agent->apply(event);
}

// Removes the session and its descendants and closes their open requests with one shared ending. A
// session missing from agents_ is still worked through, so requests and subagents that name it are
// not left behind.
void AgentStore::endSessionLocked(const SessionID& session, Date date, bool ended) {
    const ApprovalResolution approvalEnding = ended ? ApprovalResolution{ApprovalResolution::SessionEnded{}}
                                                    : ApprovalResolution{ApprovalResolution::Relinquished{}};
    const InputResolution inputEnding = ended ? InputResolution{InputResolution::SessionEnded{}}
                                              : InputResolution{InputResolution::Relinquished{}};
    // Depth first, parents before their subagents; a harness that reports a cycle of parents
    // ends each session once.
    std::set<SessionID> visited;
    std::vector<SessionID> pending{session};
    while (!pending.empty()) {
        const SessionID current = std::move(pending.back());
        pending.pop_back();
        if (!visited.insert(current).second) continue;
        agents_.erase(current);
        circles_.endSession(current, ended ? SessionDeparture::ended : SessionDeparture::relinquished);
        // Walks a copy of the order, because dropApprovalLocked removes entries from the vector.
        // The id is passed by reference and would otherwise point into the vector being changed.
        for (const ApprovalID& id : std::vector<ApprovalID>(approvalOrder_)) {
            const auto found = approvals_.find(id);
            if (found != approvals_.end() && found->second.session == current) {
                dropApprovalLocked(id, current, approvalEnding, date, ResolutionRoute::sessionEnd, false,
                                   Delivery::live, std::nullopt);
            }
        }
        for (const InputRequestID& id : std::vector<InputRequestID>(inputOrder_)) {
            const auto found = inputs_.find(id);
            if (found != inputs_.end() && found->second.session == current) {
                dropInputLocked(id, current, inputEnding, date, ResolutionRoute::sessionEnd, Delivery::live);
            }
        }
        std::vector<SessionID> children;
        // Subagents are found by the parent id that they carry, so it does not matter that the
        // parent has been erased already.
        for (const auto& [child, agent] : agents_) {
            if (agent->info.parentSessionID == current && !visited.contains(child)) children.push_back(child);
        }
        // Pushed in reverse because the stack is popped from the back: children A and B go in as
        // B, A, and A is handled first with everything below it.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// Completes the history entry, then takes the request out of the table and its order. Both
// removals do nothing for an id that is not pending, so this also serves answers to requests the
// tables no longer hold.
void AgentStore::dropApprovalLocked(const ApprovalID& id, const SessionID& session,
                                    const ApprovalResolution& resolution, Date date, ResolutionRoute route,
                                    bool reasonGiven, Delivery delivery, const std::optional<UUID>& ruleID) {
    const RequestEnding ending = requestEnding(resolution, route);
    history_.complete(historyKey(session, {id}), {.at = date,
                                                  .outcome = ending.outcome,
                                                  .route = ending.route,
                                                  .ownerStatus = ending.ownerStatus,
                                                  .reasonGiven = reasonGiven,
                                                  .delivery = delivery,
                                                  .ruleID = ruleID});
    approvals_.erase(id);
    eraseAll(approvalOrder_, id);
}

void AgentStore::dropInputLocked(const InputRequestID& id, const SessionID& session,
                                 const InputResolution& resolution, Date date, ResolutionRoute route,
                                 Delivery delivery) {
    const RequestEnding ending = requestEnding(resolution, route);
    history_.complete(historyKey(session, {id}), {.at = date,
                                                  .outcome = ending.outcome,
                                                  .route = ending.route,
                                                  .ownerStatus = ending.ownerStatus,
                                                  .delivery = delivery});
    inputs_.erase(id);
    eraseAll(inputOrder_, id);
}

// The session stored with the pending request wins, and the argument serves as a fallback when the
// request is no longer in the table. With neither there is nothing to update and nothing is
// published.
void AgentStore::resolveApprovalLocked(const ApprovalID& id, const ApprovalResolution& resolution,
                                       ResolutionRoute route, bool reasonGiven, Date date,
                                       const std::optional<SessionID>& session,
                                       const std::optional<UUID>& ruleID) {
    const auto pending = approvals_.find(id);
    if (pending == approvals_.end() && !session) return;
    // Has to be a copy: dropApprovalLocked erases the entry that `pending` points to, and the
    // session is needed again afterwards.
    const SessionID owner = pending != approvals_.end() ? pending->second.session : *session;
    dropApprovalLocked(id, owner, resolution, date, route, reasonGiven, Delivery::live, ruleID);
    if (Agent* agent = agentLocked(owner)) agent->reduce({AgentEventKind::Unblocked{id, resolution}}, date);
    // `date` marks when the request was resolved, while the snapshot carries the clock's time at
    // publication.
    publishLocked(clock_->now());
}

// Works as resolveApprovalLocked does, including the fallback session, with no reason or rule to
// record.
void AgentStore::resolveInputLocked(const InputRequestID& id, const InputResolution& resolution,
                                    ResolutionRoute route, Date date,
                                    const std::optional<SessionID>& session) {
    const auto pending = inputs_.find(id);
    if (pending == inputs_.end() && !session) return;
    // Copied for the same reason as in resolveApprovalLocked: the table entry is erased by the
    // next call.
    const SessionID owner = pending != inputs_.end() ? pending->second.session : *session;
    dropInputLocked(id, owner, resolution, date, route, Delivery::live);
    if (Agent* agent = agentLocked(owner))
        agent->reduce({AgentEventKind::InputResolved{id, resolution}}, date);
    publishLocked(clock_->now());
}

// Marks the session and its subagents as dismissed instead of erasing them, so they stay in
// agents_ but drop out of snapshots. A subagent shown as working or blocked is kept, and the walk
// does not go on below it.
void AgentStore::dismissTreeLocked(const SessionID& session, Date date, const Snapshot& before) {
    // A harness that reports a cycle of parents must not send this round in circles.
    std::set<SessionID> visited;
    std::vector<SessionID> trees{session};
    while (!trees.empty()) {
        const SessionID current = std::move(trees.back());
        trees.pop_back();
        if (!visited.insert(current).second) continue;
        if (Agent* agent = agentLocked(current)) agent->dismissedAt = date;
        std::vector<SessionID> children;
        for (const auto& [child, agent] : agents_) {
            if (agent->info.parentSessionID != current || visited.contains(child)) continue;
            // Judged by the snapshot from before the dismissal, so marking a parent cannot change
            // how its subagents are seen halfway through the walk.
            const AgentState shown = before.shownState(*agent);
            if (std::holds_alternative<AgentState::Working>(shown.value) ||
                std::holds_alternative<AgentState::Blocked>(shown.value)) {
                continue;
            }
            children.push_back(child);
        }
        trees.insert(trees.end(), children.rbegin(), children.rend());
    }
}

// Returns a copy, which historyAssessment needs because it uses the capabilities after releasing
// the lock.
std::optional<AdapterCapabilities> AgentStore::capabilitiesLocked(const HarnessID& harness) const {
    const auto found = capabilities_.find(harness);
    if (found == capabilities_.end()) return std::nullopt;
    return found->second;
}

// When the local day cannot be computed, the last known day is returned. `tick` then sees no
// change of day and does not publish on that account.
Date AgentStore::startOfDayLocked(Date date) const {
    try {
        return startOfLocalDay(date, timeZone_);
    } catch (const Error&) {
        return historyDay_;
    }
}

}  // namespace glim
