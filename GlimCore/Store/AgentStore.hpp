#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/Circles/CirclesState.hpp"
#include "GlimCore/Circles/CirclesThresholds.hpp"
#include "GlimCore/History/AnsweredHistory.hpp"
#include "GlimCore/History/OutcomePersistence.hpp"
#include "GlimCore/History/RequestOutcome.hpp"
#include "GlimCore/History/ResolutionRoute.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Model/ApprovalResolution.hpp"
#include "GlimCore/Model/Delivery.hpp"
#include "GlimCore/Model/InputResolution.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/Recovery/RecoverySnapshot.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimCore/Usage/UsageSnapshot.hpp"
#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

namespace glim {

// The single owner of the live state of every watched session: agents, pending approvals and
// questions, registered harnesses with their usage, the owner status, the answered history and
// the recovery state. Adapters feed it events; after each change it publishes one Snapshot to
// every subscriber.
//
// Every public function is thread-safe behind one mutex, and events are applied strictly in
// the order the calls arrive. Snapshots are yielded to the subscribers under that mutex (a
// yield never blocks), so every subscriber sees them in publishing order. Nothing is called
// out of the store while the mutex is held: a blocked request's risk, which may look at the
// files it names, is assessed before the event takes it. Operations on unknown sessions,
// harnesses or identifiers do nothing.
class AgentStore : public std::enable_shared_from_this<AgentStore> {
public:
    struct Settings {
        // Where the answered history is kept between launches; null keeps it in memory only.
        std::shared_ptr<OutcomePersistence> historyPersistence{};
        // Rates the approvals entered into the answered history.
        RiskClassifier historyClassifier{};
        // Replaced as a whole by the defaults when any one is out of range.
        CirclesThresholds circlesThresholds{};
        double stallThreshold = 90;  // seconds of silence after which a session is stale
        std::shared_ptr<Clock> clock = Clock::system();
        TimeZone timeZone = TimeZone::current();  // where calendar days begin
    };

    enum class Publish { yes, no };

    // Subscriptions remove themselves when their stream ends only for a store made here.
    static std::shared_ptr<AgentStore> make(Settings settings);
    explicit AgentStore(Settings settings);
    // Stops the clock and finishes every subscriber's stream; later reports of history saves
    // reach nothing.
    ~AgentStore();

    AgentStore(const AgentStore&) = delete;
    AgentStore& operator=(const AgentStore&) = delete;

    // A second registration replaces identity and capabilities and keeps the first position.
    // Does not publish.
    void registerHarness(HarnessIdentity identity, AdapterCapabilities capabilities);
    std::optional<AdapterCapabilities> capabilities(const HarnessID& harness) const;
    std::optional<HarnessIdentity> identity(const HarnessID& harness) const;

    void setOwnerStatusKeepingError(OwnerStatus status);
    // Any status but available switches pass-through off on every agent.
    void setOwnerStatus(OwnerStatus status, std::optional<std::string> persistenceError);
    // Switching on needs the owner available and a harness that passes requests through.
    // True when the flag changed.
    bool setPassthrough(const SessionID& session, bool enabled);

    // Runs `body` with a copy of a live top-level session's agent, outside the store's lock;
    // throws AdapterError::io for a subagent, a dismissed or an unknown session.
    template <class Body>
    auto withLiveAgent(const SessionID& session, Body&& body) const {
        const Agent agent = liveAgent(session);
        return std::forward<Body>(body)(agent);
    }

    Snapshot snapshot() const;
    Snapshot makeSnapshot(Date date) const;

    // A snapshot with the number of its taking, for callers that build from snapshots on
    // several threads: numbered under the lock that takes the snapshot, so a higher number
    // never shows an older state.
    struct NumberedSnapshot {
        std::uint64_t number = 0;
        Snapshot snapshot;
    };
    NumberedSnapshot makeNumberedSnapshot(Date date) const;

    // Ticks every `intervalSeconds` on the store's clock until stopped or the store ends.
    void startClock(double intervalSeconds);
    void stopClock();
    // True when it published: the day changed or a session's freshness did.
    bool tick(Date date);

    void updateUsage(UsageSnapshot usage);
    void updateRecovery(RecoverySnapshot recovery);

    // The last applied events, oldest first, at most recentEventLimit.
    std::vector<AgentEvent> recentEvents() const;
    static constexpr std::size_t recentEventLimit = 500;

    // The stream's first element is the current snapshot; then one per publish.
    AsyncStream<Snapshot>::Stream subscribe(BufferingPolicy policy = BufferingPolicy::unbounded());
    // Drops the subscription; the stream then finishes once its buffer is drained.
    void removeSubscriber(const UUID& id);

    void apply(const AgentEvent& event, Publish publish = Publish::yes);
    // Applies every event of the stream, each published, until it ends or `stop` fires.
    void consume(AsyncStream<AgentEvent>::Stream& events, std::stop_token stop = {});

    // Per session, dismissed ones included: whether its last signal lies within the threshold.
    std::map<SessionID, bool> refreshFreshness(Date date) const;
    void publish(Date date);

    // Requests answered from the application. An id no longer pending does nothing unless a
    // session is given; then the answer is still recorded and that session's agent reduced.
    void resolveApproval(const ApprovalID& id, const ApprovalResolution& resolution, ResolutionRoute route,
                         bool reasonGiven, Date date, const std::optional<SessionID>& session = std::nullopt,
                         const std::optional<UUID>& ruleID = std::nullopt);
    void resolveInput(const InputRequestID& id, const InputResolution& resolution, ResolutionRoute route,
                      Date date, const std::optional<SessionID>& session = std::nullopt);
    // The owner passed the request back to the harness.
    void resolveRequest(const PendingRequest& request, Date date);
    // Enters a blocked event and approves it by the rule, publishing once; other events are
    // ignored.
    void applyApprovedByRule(const AgentEvent& event, const UUID& ruleID);
    // Hides an errored session with its subagents that are not working or blocked.
    void dismiss(const SessionID& session, Date date);

    // The answered history. These three wait for the disk; each publishes what it changed.
    //
    // Loads the saved history once in the store's life and merges it in. A file that cannot be
    // read is left as it is and shown as the history's persistence error, and nothing is saved
    // until a clear.
    void restoreHistory();
    // Forgets the answered requests (waiting ones stay) and waits for that to be written: true
    // when it was, or when the history is kept in memory only.
    bool clearHistory();
    // Waits until every save handed out so far is written and shows how the last one went.
    void flushHistory();

    // Out-of-range thresholds give the defaults, all three together; publishes a change.
    void setCirclesThresholds(CirclesThresholds thresholds);
    // Hides the session's going-in-circles note until the session ends; publishes at `date`
    // when that changed anything.
    void dismissCircles(const SessionID& session, Date date);

private:
    using Subscribers = std::map<UUID, AsyncStream<Snapshot>::Continuation>;
    // Lets the answered history's reports publish while the store lives, without owning it: a
    // report runs on the persistence's thread, which must never be the one to end the store.
    struct HistoryLink;

    static void historyChanged(const std::shared_ptr<HistoryLink>& link);
    // The risk of a blocked event's approval when the history is yet to record it; called
    // in the order of events, without mutex_.
    std::optional<RiskClassifier::Assessment> historyAssessment(const AgentEvent& event) const;
    void publishNow();

    Agent liveAgent(const SessionID& session) const;

    // Everything below expects mutex_ held.
    Agent* agentLocked(const SessionID& session);
    // The agent to change, copied first when a published snapshot still shares it.
    Agent& editLocked(std::map<SessionID, std::shared_ptr<Agent>>::iterator entry);
    void setOwnerStatusLocked(OwnerStatus status, std::optional<std::string> persistenceError);
    Snapshot makeSnapshotLocked(Date date) const;
    std::map<SessionID, bool> refreshFreshnessLocked(Date date) const;
    void publishLocked(Date date);
    void applyLocked(const AgentEvent& event, const std::optional<RiskClassifier::Assessment>& assessment);
    void sessionStartedLocked(const AgentEvent& event, const SessionInfo& info);
    void reduceLocked(const SessionID& session, const AgentEventKind& kind, Date at);
    void blockedLocked(const AgentEvent& event, const ApprovalRequest& request,
                       const std::optional<RiskClassifier::Assessment>& assessment);
    void inputRequestedLocked(const AgentEvent& event, const InputRequest& request);
    // Enters a newly waiting request into the answered history.
    void recordPendingLocked(const PendingRequest& request, const AgentEvent& event,
                             const std::optional<RiskClassifier::Assessment>& assessment);
    void endSessionLocked(const SessionID& session, Date date, bool ended);
    // Where a request leaves the store; the answered history completes its record, or decides
    // it has nothing to complete, even when the request is no longer pending.
    void dropApprovalLocked(const ApprovalID& id, const SessionID& session,
                            const ApprovalResolution& resolution, Date date, ResolutionRoute route,
                            bool reasonGiven, Delivery delivery, const std::optional<UUID>& ruleID);
    void dropInputLocked(const InputRequestID& id, const SessionID& session,
                         const InputResolution& resolution, Date date, ResolutionRoute route,
                         Delivery delivery);
    void resolveApprovalLocked(const ApprovalID& id, const ApprovalResolution& resolution,
                               ResolutionRoute route, bool reasonGiven, Date date,
                               const std::optional<SessionID>& session, const std::optional<UUID>& ruleID);
    void resolveInputLocked(const InputRequestID& id, const InputResolution& resolution,
                            ResolutionRoute route, Date date, const std::optional<SessionID>& session);
    void dismissTreeLocked(const SessionID& session, Date date, const Snapshot& before);
    Date startOfDayLocked(Date date) const;
    std::optional<AdapterCapabilities> capabilitiesLocked(const HarnessID& harness) const;

    const double stallThreshold_;
    const RiskClassifier historyClassifier_;
    const std::shared_ptr<Clock> clock_;
    const TimeZone timeZone_;
    const bool historyPersisted_;
    const std::shared_ptr<HistoryLink> historyLink_;

    // Taken by every event before mutex_, for as long as it is applied: events are applied in
    // the order they arrive even though a blocked one is assessed outside mutex_.
    std::mutex applyMutex_;
    mutable std::mutex mutex_;
    // Its own lock is a leaf, so the store calls its recording operations under mutex_.
    AnsweredHistory history_;
    // Published snapshots share these agents; editLocked copies one before changing it.
    std::map<SessionID, std::shared_ptr<Agent>> agents_;
    CirclesState circles_;
    RecoverySnapshot recovery_;
    Date historyDay_;
    std::unordered_map<ApprovalID, ApprovalRequest> approvals_;
    std::vector<ApprovalID> approvalOrder_;
    std::unordered_map<InputRequestID, InputRequest> inputs_;
    std::vector<InputRequestID> inputOrder_;
    std::unordered_map<HarnessID, HarnessIdentity> identities_;
    std::unordered_map<HarnessID, AdapterCapabilities> capabilities_;
    std::vector<HarnessID> identityOrder_;
    std::unordered_map<HarnessID, UsageSnapshot> usage_;
    OwnerStatus ownerStatus_ = OwnerStatus::available;
    std::optional<std::string> ownerStatusPersistenceError_;
    Subscribers subscribers_;
    std::deque<AgentEvent> recentEvents_;
    std::map<SessionID, bool> publishedFreshness_;
    std::optional<Task> clockTask_;
    mutable std::uint64_t numberedSnapshots_ = 0;  // guarded by mutex_
};

}  // namespace glim
