/*
 * Drives a Runtime with in-process fake adapters and checks what comes out at its store, approval
 * queue, event observer, hand-offs, recovery state, trace file and log. Most tests register
 * adapters first, build the runtime with the fixture's make, start it, send events through a
 * FeedAdapter and wait for a snapshot or callback before asserting. That wait is needed because
 * events travel through streams and arrive some time after they are sent. The clock is a manual
 * one that begins at 1000, so the rounds of the shared recheck come only when a test advances it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Runtime/Runtime.hpp"
#include "GlimAdapters/tests/WatchTestAdapters.hpp"
#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimCore/OwnerStatus/OwnerStatusFile.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/Gate.hpp"
#include "GlimTesting/HeldFifo.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

using fakes::sessionInfo;
using fakes::startedEvent;

// An adapter whose events the test sends through `send`, and which records the decisions the
// queue hands it and the order in which it was stopped.
class FeedAdapter final : public hooks::fakes::TestAdapter {
public:
    // The id doubles as the display name, which is why a letter about this harness names its
    // source "feed". Further capabilities are set by the tests before the runtime starts.
    explicit FeedAdapter(const std::string& id) : TestAdapter(hooks::fakes::testIdentity(id, id)) {
        capabilities_.resolvesApprovals = true;
        capabilities_.reportsApprovalRequests = true;
        capabilities_.discoversExistingSessions = true;
    }

    AdapterCapabilities capabilities() const override { return capabilities_; }
    std::vector<SessionInfo> existingSessions(std::stop_token) override {
        // A plain runtime_error, not an AdapterError: its text must still turn up in the runtime's
        // warning.
        if (existingFails) throw std::runtime_error("sessions unreadable");
        return existing;
    }
    AsyncStream<AgentEvent>::Stream start(std::stop_token) override {
        std::lock_guard lock(mutex_);
        // Counted before the failure check, so startsTried also covers attempts that throw.
        ++startsTried_;
        if (startFails) throw AdapterError::io("The harness is not installed.");
        auto [stream, continuation] = AsyncStream<AgentEvent>::make();
        // Keeping the continuation lets the test feed the stream later. It is also the sign that a
        // start succeeded, since a failed attempt throws before reaching this line.
        events_.emplace(continuation);
        return std::move(stream);
    }
    std::size_t startsTried() {
        std::lock_guard lock(mutex_);
        return startsTried_;
    }
    bool started() {
        std::lock_guard lock(mutex_);
        return events_.has_value();
    }
    void stop(std::stop_token) override {
        // There is no stream to finish when start was never called or has only failed, hence the
        // check.
        if (events_) events_->finish();
        if (stopped) stopped(identity().id.rawValue);
    }
    void resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                         std::stop_token) override {
        std::lock_guard lock(mutex_);
        // Stored with the request's id, so a test can tell which request a decision answered, then
        // waitForDecisions is woken.
        decisions_.emplace_back(request.id.rawValue, decision);
        changed_.notify_all();
    }

    // Evidence for a letter, when the capabilities say the harness is supervisable.
    std::optional<WatchLetterRequest> watchLetterRequest(const SessionID& session, Date at,
                                                         std::stop_token) override {
        // The session and time come from the caller and the evidence is fixed, so a letter can be
        // asked for without a real transcript.
        WatchLetterRequest request;
        request.session = session;
        request.completedAt = at;
        request.ownerPrompt = "Fix the parser.";
        request.observations = {
            {.kind = WatchLetterRequest::Observation::Kind::command, .text = "make test"}};
        return request;
    }

    // Call this only after start has succeeded, because there is no stream to yield into before
    // that. Tests that begin with a failing start wait for started() first.
    void send(AgentEvent event) {
        std::lock_guard lock(mutex_);
        events_->yield(std::move(event));
    }

    // The count is the total since the adapter was made, not the number of new decisions: a test
    // expecting its third answer passes 3. On timeout it returns what has arrived, so callers must
    // check the size before indexing.
    std::vector<std::pair<std::string, ApprovalDecision>> waitForDecisions(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, testing::Gate::bound, [&] { return decisions_.size() >= count; });
        return decisions_;
    }

    AdapterCapabilities capabilities_{};
    std::vector<SessionInfo> existing{};
    bool existingFails = false;
    // Atomic because a test clears it while the runtime may be trying start again.
    std::atomic<bool> startFails = false;
    std::function<void(const std::string&)> stopped{};

private:
    std::optional<AsyncStream<AgentEvent>::Continuation> events_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, ApprovalDecision>> decisions_;
    std::size_t startsTried_ = 0;
};

// Uses one time for both when the event happened and when it was observed. Delivery is live unless
// a test asks for a replayed event.
AgentEvent event(const SessionID& session, AgentEventKind kind, double at,
                 Delivery delivery = Delivery::live) {
    return AgentEvent{.session = session,
                      .kind = std::move(kind),
                      .timestamp = Date{at},
                      .observedAt = Date{at},
                      .delivery = delivery};
}

// Requests differ only by session and id, so tests tell them apart by id. The request time of 1001
// matches the Blocked events that carry them.
ApprovalRequest approval(const SessionID& session, const std::string& id) {
    return ApprovalRequest{.id = {id},
                           .session = session,
                           .operation = "git status",
                           .shellCommand = "git status",
                           .requestedAt = Date{1001},
                           .answerable = true};
}

class RuntimeTest : public ::testing::Test {
protected:
    // Puts the runtime's state into a temporary directory of the test's own, so tests do not share
    // files. A test that needs another folder changes this before calling make.
    RuntimeTest() { configuration.stateDirectoryPath = dir.path(); }

    // The factory hands out the same object that the test holds, so what the test sends or sets
    // reaches the adapter the runtime is using. Call it before start, which reads the registry;
    // the order of the calls is the order the stop test expects.
    std::shared_ptr<FeedAdapter> add(const std::string& id) {
        auto adapter = std::make_shared<FeedAdapter>(id);
        registry.registerAdapter(adapter->identity(), [adapter](const Configuration&) { return adapter; });
        return adapter;
    }

    // Configuration and clock are overwritten with the fixture's, so values for them in `options`
    // have no effect. Change the `configuration` member before calling this, not after.
    std::unique_ptr<Runtime> make(Runtime::Options options = {}) {
        options.configuration = configuration;
        options.clock = clock;
        return std::make_unique<Runtime>(std::move(options));
    }

    // The store's snapshots until one satisfies `done`; the last one seen.
    template <class Done>
    static Snapshot waitFor(AsyncStream<Snapshot>::Stream& snapshots, Done done) {
        // After ten seconds the wait ends without failing the test. The caller gets the last
        // snapshot seen, or a default one if none came, and must assert on what it needs.
        // Snapshots read here are consumed, so a second call on the same stream carries on from
        // where the first one ended.
        const testing::GiveUp giveUp(std::chrono::milliseconds(10000));
        Snapshot last;
        while (auto snapshot = snapshots.next(giveUp.token())) {
            last = *snapshot;
            if (done(last)) break;
        }
        return last;
    }

    // Declared first and so destroyed last among these members: the directory is still there while
    // the others are torn down.
    testing::TemporaryDirectory dir;
    Configuration configuration{};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
    AdapterRegistry registry;
    // The harness part must equal the id given to add("feed"), which links the events of this
    // session to that adapter.
    const SessionID session{HarnessID{"feed"}, "session-1"};
};

TEST_F(RuntimeTest, EventsReachTheStoreAndTheQueueAnswersReachTheAdapter) {
    auto adapter = add("feed");
    std::vector<std::string> observed;
    std::mutex observedMutex;
    auto runtime = make({.eventObserver = [&](const AgentEvent& seen) {
        std::lock_guard lock(observedMutex);
        observed.push_back(seen.kind.normalisedKind());
    }});
    auto snapshots = runtime->store()->subscribe();
    EXPECT_TRUE(runtime->start(registry).empty());
    auto queue = runtime->makeApprovalQueue();

    adapter->send(startedEvent(sessionInfo(session, Date{1000})));
    adapter->send(event(session, {AgentEventKind::Blocked{approval(session, "approval-1")}}, 1001));
    // The queue is refreshed only after the store shows the request; refreshing right after send
    // could find nothing yet.
    waitFor(snapshots, [](const Snapshot& snapshot) { return !snapshot.pendingRequests().empty(); });

    queue->refresh();
    ASSERT_EQ(queue->items().size(), 1u);
    const ResolutionOutcome outcome = queue->decideSelected(ApprovalDecision{ApprovalDecision::Approve{}});
    EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value));
    // The outcome shows what the queue believes, and the adapter's own record shows that the
    // approval really got there, with the right id.
    const auto decisions = adapter->waitForDecisions(1);
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].first, "approval-1");
    EXPECT_TRUE(std::holds_alternative<ApprovalDecision::Approve>(decisions[0].second.value));

    runtime->stop();
    EXPECT_TRUE(runtime->adapters().empty());
    // The observer drained before stop returned, in feed order.
    std::lock_guard lock(observedMutex);
    ASSERT_EQ(observed.size(), 2u);
    // The normalised kind does not need the payload, so an empty Blocked is enough to compare with
    // the one that was sent.
    EXPECT_EQ(observed[1], AgentEventKind{AgentEventKind::Blocked{}}.normalisedKind());
}

TEST_F(RuntimeTest, AManualDenialWhileBusyCarriesTheBusyTextLastSaved) {
    // The Busy text is set before make, which copies the configuration into the runtime; later
    // changes must go through setStandingInstructions.
    configuration.standingInstructions["busy"] = StandingInstructions{"In a meeting.", std::nullopt};
    auto adapter = add("feed");
    auto runtime = make();
    auto snapshots = runtime->store()->subscribe();
    EXPECT_TRUE(runtime->start(registry).empty());
    auto queue = runtime->makeApprovalQueue();
    runtime->store()->setOwnerStatus(OwnerStatus::busy, std::nullopt);
    adapter->send(startedEvent(sessionInfo(session, Date{1000})));
    // Sends one request, waits until it is pending, denies it, and returns the reason the adapter
    // received. `count` is the running total of decisions, so the three calls pass 1, 2 and 3.
    const auto denyNext = [&](const std::string& id, std::size_t count) {
        adapter->send(event(session, {AgentEventKind::Blocked{approval(session, id)}}, 1001));
        waitFor(snapshots, [&](const Snapshot& snapshot) {
            return std::ranges::any_of(snapshot.pendingRequests(), [&](const PendingRequest& each) {
                // std::get throws if the request is of another kind. Only approvals are sent in
                // this test, so each id holds an ApprovalID.
                return std::get<ApprovalID>(each.id().value).rawValue == id;
            });
        });
        queue->refresh();
        queue->select(PendingRequestID{ApprovalID{id}});
        // Denies with the queue's default reason on purpose: the test is whether the saved Busy
        // text takes its place on the way to the adapter.
        queue->decideSelected(
            ApprovalDecision{ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}});
        const auto decisions = adapter->waitForDecisions(count);
        EXPECT_EQ(decisions.size(), count);
        // Returns early because back() on an empty list is undefined; the empty string then fails
        // the caller's comparison.
        if (decisions.size() < count) return std::string();
        const auto* deny = std::get_if<ApprovalDecision::Deny>(&decisions.back().second.value);
        return deny ? deny->reason : std::string("not a denial");
    };

    EXPECT_EQ(denyNext("approval-1", 1), "In a meeting.");
    runtime->setStandingInstructions({{"busy", StandingInstructions{"Back at three.", std::nullopt}}});
    EXPECT_EQ(denyNext("approval-2", 2), "Back at three.") << "the saved text holds without a restart";
    // An empty map removes the Busy text while the owner is still busy, so the default reason has
    // to come through unchanged.
    runtime->setStandingInstructions({});
    EXPECT_EQ(denyNext("approval-3", 3), ApprovalQueue::defaultDenyReason)
        << "without a Busy text the queue's own";
    runtime->stop();
}

TEST_F(RuntimeTest, AnAdapterThatFailsToStartIsKeptRegisteredAndStartedOnceItCan) {
    // Captures the log from before the first attempt, so that the comparison at the end covers
    // every warning and not just the later ones.
    const testing::CapturedLog log("runtime");
    auto failing = add("feed");
    failing->startFails = true;
    // A session from before the start, at 900 against a clock of 1000. It must be listed although
    // the adapter's start fails, so discovery cannot depend on a running stream.
    failing->existing = {sessionInfo(session, Date{900})};
    auto runtime = make();
    auto snapshots = runtime->store()->subscribe();
    runtime->start(registry);

    ASSERT_EQ(runtime->adapters().size(), 1u);
    EXPECT_TRUE(runtime->store()->identity(HarnessID{"feed"}).has_value());
    const Snapshot snapshot = runtime->store()->snapshot();
    ASSERT_EQ(snapshot.agents.size(), 1u);
    EXPECT_EQ(snapshot.agents[0]->id, session);

    // Tried again at the rounds of the shared recheck, the same failure said once; it starts once it
    // can and its events then reach the store. A round comes once the clock has moved on by the
    // recheck's interval, which the clock does until what is waited for happened.
    const auto roundsUntil = [&](const auto& happened) {
        // Each round moves the clock by one interval and then waits up to a second of real time
        // for the effect. Twenty rounds bound the wait at about 20 seconds, after which false
        // fails the caller's assertion.
        for (int round = 0; round < 20; ++round) {
            clock->advance(PathRecheck::interval);
            if (testing::eventually(happened, std::chrono::milliseconds(1000))) return true;
        }
        return false;
    };
    for (int again = 0; again < 3; ++again) {
        // Read afresh on each pass, so every pass proves at least one new attempt. Three passes
        // add at least three failures, which the log must still report as a single warning.
        const std::size_t tried = failing->startsTried();
        ASSERT_TRUE(roundsUntil([&] { return failing->startsTried() > tried; }));
    }
    failing->startFails = false;
    ASSERT_TRUE(roundsUntil([&] { return failing->started(); }));
    // A new session id, because the first session is already in the store from discovery and would
    // satisfy the wait without any event arriving.
    const SessionID later{HarnessID{"feed"}, "session-2"};
    failing->send(startedEvent(sessionInfo(later, Date{1000})));
    waitFor(snapshots, [&](const Snapshot& seen) {
        return std::ranges::any_of(seen.agents, [&](const auto& agent) { return agent->id == later; });
    });
    EXPECT_EQ(log.messages(sys::LogLevel::warning),
              std::vector<std::string>{
                  "feed: the adapter could not start: The harness is not installed.; it is tried again every "
                  "5 seconds"});
    EXPECT_EQ(log.messages(sys::LogLevel::info), std::vector<std::string>{"feed: the adapter started"});
    runtime->stop();
}

TEST_F(RuntimeTest, FailedFactoriesAndSessionDiscoveryAreLoggedAndTheRestStarts) {
    const testing::CapturedLog log("runtime");
    registry.registerAdapter(hooks::fakes::testIdentity("broken", "Broken"),
                             [](const Configuration&) -> std::shared_ptr<HarnessAdapter> {
                                 // A factory that throws leaves no adapter behind and is returned
                                 // in the failures. A failed session discovery is only logged, and
                                 // that adapter is kept.
                                 throw std::runtime_error("no such tool");
                             });
    auto unreadable = add("unreadable");
    unreadable->existingFails = true;
    auto runtime = make();
    const auto failures = runtime->start(registry);

    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].harness, HarnessID{"broken"});
    EXPECT_EQ(
        log.messages(sys::LogLevel::warning),
        (std::vector<std::string>{"broken: the adapter could not be made: no such tool",
                                  "unreadable: existing sessions could not be read: sessions unreadable"}));
    // Two were registered and one remains: "broken" was never made, while "unreadable" runs
    // without its earlier sessions.
    ASSERT_EQ(runtime->adapters().size(), 1u);
    runtime->stop();
}

TEST_F(RuntimeTest, AFullObserverChannelReportsEachDroppedEventOnce) {
    auto adapter = add("feed");
    testing::Gate observerHeld;
    std::vector<double> observed;
    std::mutex mutex;
    std::condition_variable changed;
    int overflows = 0;
    auto runtime = make({.eventObserver =
                             [&](const AgentEvent& seen) {
                                 // Blocks the observer on the first event, before it takes the
                                 // mutex. Taking the lock first would shut out the overflow
                                 // callback, which needs the same mutex while the observer is
                                 // held.
                                 if (seen.timestamp == Date{1}) observerHeld.enterAndWait();
                                 std::lock_guard lock(mutex);
                                 observed.push_back(seen.timestamp.secondsSinceReferenceDate);
                             },
                         .eventObserverOverflow =
                             [&] {
                                 std::lock_guard lock(mutex);
                                 ++overflows;
                                 changed.notify_all();
                             },
                         .observerBufferSize = 2});
    runtime->start(registry);

    adapter->send(event(session, {AgentEventKind::TurnStarted{}}, 1));
    // The first event must have left the buffer before more are sent, or it would take up one of
    // the two places and change the count.
    ASSERT_TRUE(observerHeld.waitUntilEntered());
    // Sends events 2 to 6 while the observer is held. Two places hold 2 and 3, so 4, 5 and 6 are
    // dropped, which makes three overflow calls. After the release the observer has seen 1, 2 and
    // 3.
    for (double at = 2; at <= 6; ++at) adapter->send(event(session, {AgentEventKind::TurnStarted{}}, at));
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, testing::Gate::bound, [&] { return overflows == 3; });
        EXPECT_EQ(overflows, 3);
    }
    // Released before stop, since stop waits for the observer to drain and would otherwise wait on
    // the closed gate.
    observerHeld.release();
    runtime->stop();
    EXPECT_EQ(observed, (std::vector<double>{1, 2, 3}));
}

TEST_F(RuntimeTest, EachAdaptersEventsArriveInTheirOrderWhileTheFeedsRunSideBySide) {
    constexpr int perAdapter = 2000;
    std::vector<std::shared_ptr<FeedAdapter>> feeds = {add("first"), add("second")};
    std::map<std::string, std::vector<double>> observed;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t count = 0;
    auto runtime = make({.eventObserver = [&](const AgentEvent& seen) {
        std::lock_guard lock(mutex);
        // Kept in one list per harness, because only the order within a feed is promised. How the
        // two feeds interleave is left open and not asserted.
        observed[seen.session.harness.rawValue].push_back(seen.timestamp.secondsSinceReferenceDate);
        ++count;
        changed.notify_all();
    }});
    runtime->start(registry);
    for (int at = 0; at < perAdapter; ++at)
        for (const auto& feed : feeds)
            feed->send(event(SessionID{feed->identity().id, "session"}, {AgentEventKind::TurnStarted{}}, at));
    {
        std::unique_lock lock(mutex);
        // Two feeds of 2000 events make 4000 calls. Waiting for the total first means that the
        // lists are compared whole.
        changed.wait_for(lock, testing::Gate::bound, [&] { return count == 2 * perAdapter; });
    }
    runtime->stop();

    std::vector<double> expected(perAdapter);
    // The times sent were 0 to 1999 in steps of one, so a lost, repeated or swapped event makes
    // the lists differ.
    for (int at = 0; at < perAdapter; ++at) expected[at] = at;
    EXPECT_EQ(observed["first"], expected);
    EXPECT_EQ(observed["second"], expected);
}

TEST_F(RuntimeTest, StopEndsTheFeedsThenStopsTheAdaptersInRegistryOrder) {
    std::vector<std::string> stopped;
    // Each adapter reports its own id when it is stopped, so the shared list records the order of
    // the stops.
    for (const std::string id : {"first", "second", "third"})
        add(id)->stopped = [&](const std::string& which) { stopped.push_back(which); };
    auto runtime = make();
    runtime->start(registry);
    runtime->stop();
    EXPECT_EQ(stopped, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(runtime->adapters().empty());
}

TEST_F(RuntimeTest, ExplainAndInterruptRouteOnlyToAdaptersThatOfferThem) {
    auto adapter = add("feed");
    auto runtime = make();
    runtime->start(registry);

    // Asking for the provider answers with an empty value, whereas asking for an explanation
    // throws: the first is a query, the second a request that cannot be met.
    EXPECT_FALSE(runtime->explainProvider(HarnessID{"feed"}).has_value());
    try {
        runtime->explainScript(ScriptSource{}, HarnessID{"feed"}, {});
        // Reached only if the call did not throw, so a missing exception fails the test instead of
        // passing unnoticed.
        ADD_FAILURE() << "explained without the capability";
    } catch (const AdapterError& error) {
        EXPECT_EQ(error.description(), "This harness cannot explain scripts yet.");
    }
    try {
        // No event was ever sent for this session, so the runtime does not know it, and the
        // adapter has not declared that it can interrupt.
        runtime->interruptibleAdapter(session);
        ADD_FAILURE() << "interrupted an unknown session";
    } catch (const AdapterError& error) {
        EXPECT_EQ(error.description(), "This session is no longer working or cannot be interrupted here.");
    }
    runtime->stop();
}

TEST_F(RuntimeTest, ReplayedTurnEndsPrepareNoHandoffWhileLiveOnesDo) {
    auto adapter = add("feed");
    adapter->capabilities_.requestsCompletionHandoffs = true;
    auto runtime = make();
    // The owner is set away before any event arrives, so that delivery is the only thing that
    // differs between the two turn ends.
    runtime->awayHandoffs()->followOwnerStatus(OwnerStatus::away, Date{1000});
    auto snapshots = runtime->store()->subscribe();
    runtime->start(registry);

    adapter->send(startedEvent(sessionInfo(session, Date{1000})));
    adapter->send(event(session, {AgentEventKind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}}, 1002,
                        Delivery::replayed));
    // Serves as a marker. A feed is handled in order, so once the store shows 1003 the replayed
    // end at 1002 has been dealt with, and finding no record means something.
    adapter->send(event(session, {AgentEventKind::TurnStarted{}}, 1003));
    waitFor(snapshots, [&](const Snapshot& snapshot) {
        return !snapshot.agents.empty() && snapshot.agents[0]->lastEventAt == Date{1003};
    });
    EXPECT_TRUE(runtime->awayHandoffs()->snapshot().records.empty());

    adapter->send(event(session, {AgentEventKind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}}, 1004));
    // The same marker for the live end: the records are read only after the store shows 1005, the
    // event that follows the end at 1004.
    adapter->send(event(session, {AgentEventKind::TurnStarted{}}, 1005));
    waitFor(snapshots, [&](const Snapshot& snapshot) {
        return !snapshot.agents.empty() && snapshot.agents[0]->lastEventAt == Date{1005};
    });
    const auto records = runtime->awayHandoffs()->snapshot().records;
    ASSERT_EQ(records.size(), 1u);
    // No CompletionHandoff event follows in this test, so the record is still waiting for its
    // text.
    EXPECT_EQ(records[0].state, AwayHandoff::State::preparing);
    runtime->stop();
}

// Reads one JSON object per line and keeps the event names in file order, passing over records
// without one. A missing file gives an empty list, so callers compare with the exact events they
// expect.
std::vector<std::string> traceEvents(const std::string& path) {
    std::vector<std::string> events;
    std::ifstream trace(path);
    for (std::string line; std::getline(trace, line);) {
        const auto record = nlohmann::json::parse(line);
        if (record.contains("event")) events.push_back(record["event"].get<std::string>());
    }
    return events;
}

TEST_F(RuntimeTest, StartAndStopAreTracedAndTheRecoveryStateReachesTheStore) {
    testing::ScopedEnvironment environment;
    environment.set("GLIMAGENTS_RECOVERY_TRACE", dir.path() + "/trace.jsonl");
    add("feed");
    auto runtime = make();
    auto snapshots = runtime->store()->subscribe();
    runtime->start(registry);
    // A default snapshot supports no harness, so a filled list shows that the recovery state has
    // been read and stored.
    const Snapshot withRecovery = waitFor(
        snapshots, [](const Snapshot& snapshot) { return !snapshot.recovery.supportedHarnesses.empty(); });
    EXPECT_EQ(withRecovery.recovery.enabled, false);
    runtime->stop();

    // The quota worker starts at its own pace, but stop waits for it to end.
    std::vector<std::string> events = traceEvents(dir.path() + "/trace.jsonl");
    const auto stopping = std::find(events.begin(), events.end(), "runtime_stopping");
    EXPECT_EQ(std::count(events.begin(), events.end(), "worker_started"), 1);
    // Counting from the stop, the worker's end must be the last entry but one, with only
    // "runtime_stopped" after it. That proves stop waited for the worker before it reported itself
    // done.
    EXPECT_EQ(std::find(stopping, events.end(), "worker_stopped") + 2, events.end());
    // The worker's start can fall at various places among the others, so its entries are taken out
    // before the fixed order is compared.
    std::erase_if(events, [](const std::string& event) { return event.starts_with("worker_"); });
    EXPECT_EQ(events, (std::vector<std::string>{"runtime_starting", "adapter_starting_feed",
                                                "runtime_started", "runtime_stopping", "runtime_stopped"}));
}

// The recovery state is read again only when its files change: a change reaches the store at a
// later round of the shared recheck, which comes once the clock has moved on by its interval.
TEST_F(RuntimeTest, AChangeOfTheRecoveryFilesReachesTheStore) {
    add("feed");
    auto runtime = make();
    auto snapshots = runtime->store()->subscribe();
    runtime->start(registry);
    // Waits for the first reading to say false. Without it, a later true might be the first
    // reading and not a change.
    waitFor(snapshots, [](const Snapshot& snapshot) { return snapshot.recovery.enabled == false; });
    // The switch goes through the recovery service and its files, not through the store, so only a
    // new reading can make it visible there.
    RecoveryService recovery = runtime->recovery();
    recovery.setEnabled(true);
    bool shown = false;
    for (int round = 0; round < 20 && !shown; ++round) {
        // One interval per pass, as a round of the recheck is what picks up the change. The loop
        // ends as soon as the store shows it, or after 20 passes.
        clock->advance(PathRecheck::interval);
        shown = testing::eventually([&] { return runtime->store()->snapshot().recovery.enabled == true; },
                                    std::chrono::milliseconds(1000));
    }
    EXPECT_TRUE(shown) << "the switched recovery never reached the store";
    runtime->stop();
}

TEST_F(RuntimeTest, StopBeforeStartStopsNothingButStillTraces) {
    testing::ScopedEnvironment environment;
    environment.set("GLIMAGENTS_RECOVERY_TRACE", dir.path() + "/trace.jsonl");
    std::vector<std::string> stopped;
    add("feed")->stopped = [&](const std::string& which) { stopped.push_back(which); };
    // Never started, so no adapter was made from the registry and none can be stopped. The trace
    // has the two stop entries but no starting ones.
    make()->stop();
    EXPECT_TRUE(stopped.empty());
    EXPECT_EQ(traceEvents(dir.path() + "/trace.jsonl"),
              (std::vector<std::string>{"runtime_stopping", "runtime_stopped"}));
}

TEST_F(RuntimeTest, ObserveOnlyAppliesAndObservesAndNothingElse) {
    testing::ScopedEnvironment environment;
    environment.set("GLIMAGENTS_RECOVERY_TRACE", dir.path() + "/trace.jsonl");
    // Watch is switched on in both the configuration and the options, so the missing assignment
    // path below is due to observeOnly alone.
    configuration.watch.enabled = true;
    auto adapter = add("feed");
    std::vector<std::string> observed;
    std::mutex observedMutex;
    auto runtime =
        make({.observeOnly = true, .watchEnabled = true, .eventObserver = [&](const AgentEvent& seen) {
                  std::lock_guard lock(observedMutex);
                  observed.push_back(seen.session.native);
              }});
    runtime->awayHandoffs()->followOwnerStatus(OwnerStatus::away, Date{1000});
    auto snapshots = runtime->store()->subscribe();
    runtime->start(registry);
    EXPECT_FALSE(runtime->watchAssignmentPath().has_value());

    adapter->send(startedEvent(sessionInfo(session, Date{1000})));
    adapter->send(event(session, {AgentEventKind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}}, 1002));
    // Both sides are waited for, first the store and then the observer, since the checks after
    // stop compare the full list of two events.
    waitFor(snapshots, [&](const Snapshot& snapshot) {
        return !snapshot.agents.empty() && snapshot.agents[0]->lastEventAt == Date{1002};
    });
    // The observer hears of an event just after the store has it.
    EXPECT_TRUE(testing::eventually(
        [&] {
            std::lock_guard lock(observedMutex);
            return observed.size() == 2;
        },
        std::chrono::seconds(10)));
    runtime->stop();

    EXPECT_EQ(observed, (std::vector<std::string>{"session-1", "session-1"}));
    EXPECT_TRUE(runtime->awayHandoffs()->snapshot().records.empty()) << "no hand-off settlement";
    // The trace variable is set as in the tests that expect a file, so its absence shows that an
    // observing runtime writes no trace.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/trace.jsonl"));
}

TEST_F(RuntimeTest, WithWatchOnTheHandoffOfAWatchedSessionGetsItsLetter) {
    const testing::TemporaryDirectory runtimeDirectory("glim-run");
    testing::ScopedEnvironment environment;
    // Set before the runtime is made, and pointing at a directory of the test's own, so Watch does
    // not touch the real one of the user who runs the tests.
    environment.set("XDG_RUNTIME_DIR", runtimeDirectory.path());
    configuration.watch.enabled = true;
    auto adapter = add("feed");
    adapter->capabilities_.supervisable = true;
    adapter->capabilities_.requestsCompletionHandoffs = true;
    auto watcher = std::make_shared<fakes::LetterAdapter>(hooks::fakes::testIdentity("watcher", "Watcher"));
    // The provider names the harness id under which this adapter is registered, which ties the
    // ledger's selection to the adapter that writes the letter.
    watcher->provider =
        WatchProvider{HarnessID{"watcher"}, "watcher-model", "the Watcher service", std::nullopt};
    registry.registerAdapter(watcher->identity(), [watcher](const Configuration&) { return watcher; });
    const WatchLedger ledger(WatchLedger::filePath(dir.path()));
    // The ledger lies in the runtime's state directory, so the selection made here is the one the
    // runtime finds. Its time of 1000 is what the letter later gives as `watchedSince`.
    ledger.select(session, *watcher->provider, configuration.watch, true, std::nullopt, Date{1000});

    auto runtime = make({.watchEnabled = true});
    runtime->awayHandoffs()->followOwnerStatus(OwnerStatus::away, Date{1000});
    // Subscribed before the events are sent, so that the loop below can follow the record from its
    // first change.
    auto updates = runtime->awayHandoffs()->updates();
    runtime->start(registry);
    adapter->send(startedEvent(sessionInfo(session, Date{1000})));
    adapter->send(event(session, {AgentEventKind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}}, 1002));
    const OutputEntry reply = OutputEntry::make({.text = "Done: the parser.", .timestamp = Date{1003}});
    // The turn end at 1002 opens the hand-off, and this reply at 1003 gives it its text. The same
    // text must reach the watcher, as its recorded hand-offs show further down.
    adapter->send(event(session, {AgentEventKind::CompletionHandoff{reply}}, 1003));

    const testing::GiveUp giveUp(std::chrono::milliseconds(10000));
    std::optional<WatchLetter> letter;
    std::optional<std::string> reason;
    while (auto snapshot = updates.next(giveUp.token())) {
        if (snapshot->records.empty()) continue;
        const AwayHandoff& record = snapshot->records[0];
        // A reason for having no letter also ends the wait, so a refusal fails at once and is
        // printed by the assertion instead of running into the timeout.
        if (record.watchLetter || record.watchUnavailableReason) {
            letter = record.watchLetter;
            reason = record.watchUnavailableReason;
            break;
        }
    }
    runtime->stop();

    ASSERT_TRUE(letter) << reason.value_or("no letter arrived");
    EXPECT_EQ(letter->watchedSince, Date{1000});
    EXPECT_EQ(letter->sourceHarnessName, "feed");
    EXPECT_EQ(watcher->handoffs, (std::vector<std::optional<std::string>>{"Done: the parser."}));
    // One letter must cost exactly one recorded call, and this is read back through the test's own
    // ledger object.
    EXPECT_EQ(ledger.calls(session), 1);
    EXPECT_EQ(ledger.selections().size(), 1u) << "a hand-off letter does not end the watch";
}

// Linux lists each thread of the process as one entry under this directory, so the number of
// entries is the number of live threads.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TEST_F(RuntimeTest, SuperviseReachesTheRunningRuntimeAndEveryThreadEndsWithIt) {
    const testing::TemporaryDirectory runtimeDirectory("glim-run");
    testing::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", runtimeDirectory.path());
    configuration.watch.enabled = true;
    // Runs the helper as a separate process whose environment is written out in full. It can find
    // the runtime only through the state and runtime directories, which are the same ones the
    // runtime uses.
    const auto supervise = [&] {
        sys::ProcessOptions options;
        options.arguments = {GLIM_HELPER_PATH, "supervise", "status"};
        options.environment = {"HOME=" + dir.path(), "GLIMAGENTS_STATE_DIR=" + dir.path(),
                               "XDG_RUNTIME_DIR=" + runtimeDirectory.path(), "PATH=/usr/bin:/bin"};
        options.timeLimit = std::chrono::seconds(60);
        return sys::runProcess(options);
    };

    // Taken before the runtime is made, so that any thread it starts counts against this number.
    const std::size_t before = threadCount();
    add("feed");
    auto runtime = make({.watchEnabled = true});
    runtime->start(registry);
    ASSERT_TRUE(runtime->watchAssignmentPath().has_value());
    const sys::ProcessResult running = supervise();
    EXPECT_EQ(running.status, sys::ExitStatus::exited(0)) << running.standardError;

    runtime->stop();
    // The assignment path must be gone once stop returns; the helper run after it then exits with
    // 1 and tells the user what to do.
    EXPECT_FALSE(runtime->watchAssignmentPath().has_value());
    const sys::ProcessResult stopped = supervise();
    EXPECT_EQ(stopped.status, sys::ExitStatus::exited(1));
    EXPECT_EQ(stopped.standardError,
              "glim: Open Glimagents with this profile and wait for Watch to start, then try again.\n");
    // The object is destroyed before counting, so threads that end only in its destructor are not
    // taken for leftovers.
    runtime.reset();
    EXPECT_EQ(threadCount(), before);
}

// The state folder's path as the user spells it, never its URL spelling: every store of the
// runtime and the owner status saved "off" share the one folder, whether the variable names it or
// it lies in a home whose name holds the same marks.
TEST_F(RuntimeTest, AStateFolderWithASpaceAPlusAndAPercentIsOneFolder) {
    // `folder` is where the state must end up, written exactly as the file system spells it. An
    // empty `variable` means the environment names no folder and the home decides.
    struct Case {
        std::string name;
        std::string home;
        std::optional<std::string> variable;
        std::string folder;
    };
    const std::string root = dir.path("odd");
    // The name is chosen so that a trip through a URL shows. Decoding would turn %41 into A, and
    // encoding would turn the space into %20 and the percent sign into %25, so either one leads to
    // a different folder.
    const std::string home = root + "/John Smith+%41";
    const std::string edition(directoryName(currentAppEdition()));
    const std::vector<Case> cases = {
        {"GLIMAGENTS_STATE_DIR", home, root + "/a b+c%d/s", root + "/a b+c%d/s"},
        {"the default under the home", home, std::nullopt, home + "/.local/state/" + edition},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Clears what the previous case left, or the search at the end would look through its
        // files as well.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(home);
        testing::ScopedEnvironment environment;
        environment.isolateHome(entry.home);
        if (entry.variable) environment.set("GLIMAGENTS_STATE_DIR", *entry.variable);
        std::filesystem::create_directories(entry.folder);
        // Written straight into the expected folder before the runtime exists. The controller can
        // restore "off" only if the runtime looks in that same place.
        OwnerStatusFile::write(OwnerStatus::off, entry.folder);

        // Drops the state path that the fixture's constructor set, so that the variable or the
        // home decides, as it does for a user.
        configuration = Configuration{};
        // The registry is shared by both cases, so each adds its adapter under an id of its own:
        // "feed-0", then "feed-1".
        add("feed-" + std::to_string(&entry - cases.data()));
        auto runtime = make();
        runtime->start(registry);
        EXPECT_EQ(runtime->stateDirectory(), entry.folder);
        const std::shared_ptr<OwnerStatusController> status =
            runtime->makeOwnerStatusController(runtime->makeApprovalQueue());
        status->restore();
        EXPECT_EQ(status->status(), OwnerStatus::off);
        runtime->stop();

        std::vector<std::string> spelledAsURL;
        for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
            const std::string name = item.path().filename().string();
            // None of the names created here contains these escapes, so a hit means that some
            // store used an encoded path and made a second folder or file.
            for (const std::string_view escape : {"%20", "%2B", "%25"})
                if (name.find(escape) != std::string::npos) spelledAsURL.push_back(item.path().string());
        }
        EXPECT_EQ(spelledAsURL, std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::exists(entry.folder + "/owner-status"));
    }
}

// A named pipe held open by its writer at each file of another program's that the adapters read as
// they are made and started: every adapter starts all the same, and start returns.
TEST_F(RuntimeTest, EveryAdapterStartsWithANamedPipeAtEachFixedFile) {
    testing::ScopedEnvironment environment;
    // The adapters look for these files under the home, so it is redirected before the pipes are
    // made and before the catalogue's adapters are built.
    environment.isolateHome(dir.path("home"));
    std::vector<std::unique_ptr<testing::HeldFifo>> pipes;
    for (const std::string relative :
         {".claude/settings.json", ".codex/hooks.json", ".codex/config.toml", ".pi/agent/settings.json",
          ".zcode/cli/config.json", ".gemini/config/config.json"})
        pipes.push_back(std::make_unique<testing::HeldFifo>(dir.path("home/" + relative)));
    const testing::CapturedLog log("runtime");
    configuration.stateDirectoryPath = dir.path("state");

    // Uses the real catalogue in place of the fixture's registry, so the built-in adapters are the
    // ones put to the test.
    const std::unique_ptr<AdapterRegistry> builtIn = AdapterCatalogue::registry();
    auto runtime = make();
    EXPECT_EQ(runtime->start(*builtIn).size(), 0u);
    EXPECT_EQ(runtime->adapters().size(), AdapterCatalogue::identities().size());
    // The runtime's warnings about an adapter that cannot be made, started or searched for
    // sessions all contain "could not", so this one phrase covers the three. Other warnings are
    // allowed.
    for (const std::string& line : log.messages(sys::LogLevel::warning))
        EXPECT_EQ(line.find("could not"), std::string::npos) << line;
    runtime->stop();
}

}  // namespace
}  // namespace glim::adapters
