/*
 * Feeds hand-built agent events into an AgentStore and compares the snapshots it gives back, read
 * directly through snapshot() or drained from a subscription. The builder functions fix every
 * session to one harness and, unless told otherwise, one moment, so a test states only what
 * matters to it. A manual clock stands in for real time, and tests that check periodic or
 * time-based behaviour advance it or pass explicit dates. Because a subscription begins with the
 * current snapshot, tests that count publishes drain the stream once before acting. The last test
 * needs no store: it checks the table that maps resolutions to request endings.
 */
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimCore/Store/RequestEnding.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {
namespace {

using namespace std::chrono_literals;

// Noon UTC, so that midnight is twelve hours away.
const Date start = Date::fromUnixSeconds(1'767'268'800);
// The builders and registerCodex share this id, so registering the harness changes what the store
// knows about all the sessions built here.
const HarnessID codex{"codex"};

// The harness part is the same for each session, so the native string alone tells sessions apart.
// That is why find and agentNames look at nothing else.
SessionID session(const std::string& native) {
    return {codex, native};
}

// The parent is only named, not looked up, so a test can point a session at a parent that has not
// started, at itself, or round a cycle.
SessionInfo info(const std::string& native, std::optional<std::string> parent = std::nullopt) {
    SessionInfo value{.id = session(native),
                      .workingDirectory = sys::parseUrl("file:///work/app").value(),
                      .startedAt = start};
    if (parent) value.parentSessionID = session(*parent);
    return value;
}

// One date serves as both timestamp and observedAt, so these events never look delayed. A test
// that needs the two to differ must build its event another way.
AgentEvent event(const std::string& native, AgentEventKind kind, Date at = start,
                 Delivery delivery = Delivery::live) {
    return AgentEvent{.session = session(native),
                      .kind = std::move(kind),
                      .timestamp = at,
                      .observedAt = at,
                      .delivery = delivery};
}

// The event and the startedAt inside it are both at the fixed start date. A test that needs a
// later session start builds the event itself.
AgentEvent started(const std::string& native, std::optional<std::string> parent = std::nullopt) {
    return event(native, {AgentEventKind::SessionStarted{info(native, std::move(parent))}});
}

AgentEvent turnStarted(const std::string& native, Date at = start) {
    return event(native, {AgentEventKind::TurnStarted{}}, at);
}

AgentEvent erroredEvent(const std::string& native) {
    return event(native, {AgentEventKind::Errored{{.summary = "Crashed"}}});
}

AgentEvent ended(const std::string& native, EndReason reason) {
    return event(native, {AgentEventKind::SessionEnded{std::move(reason)}});
}

// The operation can vary while the id stays the same, which lets a test send a second version of a
// pending request and see which one is kept.
ApprovalRequest approval(const std::string& id, const std::string& native,
                         std::string operation = "rm -rf build") {
    return ApprovalRequest{
        .id = {id}, .session = session(native), .operation = std::move(operation), .requestedAt = start};
}

InputRequest question(const std::string& id, const std::string& native) {
    return InputRequest{.id = {id}, .session = session(native), .requestedAt = start};
}

// The event takes its session from the request, so the two cannot disagree.
AgentEvent blocked(ApprovalRequest request) {
    return event(request.session.native, {AgentEventKind::Blocked{request}});
}

// The resolution is always Approved here. Tests that need another one, such as Relinquished, write
// out the event.
AgentEvent unblocked(const std::string& id, const std::string& native) {
    return event(native, {AgentEventKind::Unblocked{{id}, {ApprovalResolution::Approved{}}}});
}

AgentEvent asked(InputRequest request) {
    return event(request.session.native, {AgentEventKind::InputRequested{request}});
}

// The ids come back in snapshot order, so comparing the result checks the order of arrival as well
// as which requests are pending.
std::vector<std::string> approvalIDs(const Snapshot& snapshot) {
    std::vector<std::string> ids;
    for (const ApprovalRequest& request : snapshot.approvals) ids.push_back(request.id.rawValue);
    return ids;
}

std::vector<std::string> questionIDs(const Snapshot& snapshot) {
    std::vector<std::string> ids;
    for (const InputRequest& request : snapshot.inputRequests) ids.push_back(request.id.rawValue);
    return ids;
}

std::vector<std::string> agentNames(const Snapshot& snapshot) {
    std::vector<std::string> names;
    for (const Agent& agent : snapshot.agents) names.push_back(agent.id.native);
    return names;
}

// Everything already published to the stream, without waiting.
std::vector<Snapshot> drain(AsyncStream<Snapshot>::Stream& stream) {
    // tryNext returns nothing when the buffer is empty, so a count taken here is exact only if the
    // publishing call put its snapshot in the stream before returning. The tests that expect an
    // exact number of publishes depend on that.
    std::vector<Snapshot> snapshots;
    while (std::optional<Snapshot> snapshot = stream.tryNext()) snapshots.push_back(std::move(*snapshot));
    return snapshots;
}

// GoogleTest builds a new fixture for each test, so registrations, agents and clock time never
// carry over from one test to the next.
class AgentStoreTest : public ::testing::Test {
protected:
    // Must stay declared before the store, whose initializer passes this clock on. Both hold the
    // same object, so advancing it here moves the store's time too.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start);
    // The 60-second threshold and the UTC zone are what the tick tests count on: an event is still
    // fresh at 60 seconds and stale at 61, and the day changes twelve hours after the start date.
    std::shared_ptr<AgentStore> store =
        AgentStore::make({.stallThreshold = 60, .clock = clock, .timeZone = TimeZone::named("UTC").value()});

    // Calling this again replaces the capabilities, which is how a test switches passthrough
    // support on or off for a harness that is already registered.
    void registerCodex(bool passesThrough = true) {
        AdapterCapabilities capabilities;
        capabilities.passesThroughRequests = passesThrough;
        store->registerHarness({.id = codex, .displayName = "Codex", .spriteVariant = {"robot"}},
                               capabilities);
    }

    // The pointer leads to an agent held by the snapshot. Callers that pass a temporary snapshot
    // therefore copy the agent or read its field within the same expression. They also dereference
    // without a check, so the session must exist.
    const Agent* find(const Snapshot& snapshot, const std::string& native) {
        for (const Agent& agent : snapshot.agents) {
            if (agent.id.native == native) return &agent;
        }
        return nullptr;
    }
};

// The sprite is chosen when the session starts: a session that starts before its harness is
// registered gets the neutral one, and one that starts afterwards gets the registered one.
TEST_F(AgentStoreTest, SessionStartCreatesOrMergesAndIsNotOtherwiseReduced) {
    store->apply(started("s"));
    Snapshot snapshot = store->snapshot();
    ASSERT_EQ(snapshot.agents.size(), 1u);
    const Agent& created = snapshot.agents[0];
    EXPECT_EQ(created.spriteVariant, SpriteVariantID::neutral());
    EXPECT_EQ(created.state, AgentState{AgentState::Idle{}});
    EXPECT_EQ(created.lastEventAt, start);
    EXPECT_EQ(created.info, info("s"));

    registerCodex();
    store->apply(started("t"));
    EXPECT_EQ(find(store->snapshot(), "t")->spriteVariant, SpriteVariantID{"robot"});

    // Moves the agent away from its initial state and time, so that a second start which reset the
    // agent instead of merging into it would show up below.
    store->apply(turnStarted("s", start.advanced(5)));
    const Agent working = *find(store->snapshot(), "s");
    SessionInfo again = info("s");
    again.title = "A title";
    again.parentSessionID = session("t");
    // This event is dated 10 seconds in, yet lastEventAt must stay at 5: a repeated start updates
    // the session info but does not count as activity.
    store->apply(event("s", {AgentEventKind::SessionStarted{again}}, start.advanced(10)));
    const Agent merged = *find(store->snapshot(), "s");
    Agent expected = working;
    expected.adoptSessionInfo(again);
    EXPECT_EQ(merged, expected);
    EXPECT_EQ(merged.state, working.state);
    EXPECT_EQ(merged.lastEventAt, start.advanced(5));
}

TEST_F(AgentStoreTest, EventsOfUnknownSessionsChangeNoAgentButAreKept) {
    store->apply(started("s"));
    const Snapshot before = store->snapshot();
    store->apply(turnStarted("ghost"));
    store->apply(unblocked("nothing", "ghost"));
    store->apply(ended("ghost", {EndReason::Finished{}}));
    EXPECT_EQ(store->snapshot(), before);
    // The first start plus the three ghost events make four, so the log records events that had no
    // effect on the agents.
    EXPECT_EQ(store->recentEvents().size(), 4u);

    // A request is pending even when its session has no agent.
    store->apply(blocked(approval("a", "ghost")));
    EXPECT_EQ(approvalIDs(store->snapshot()), std::vector<std::string>{"a"});
    EXPECT_EQ(store->snapshot().glyphState(), GlyphState::blocked);
}

// Dates 0 to 500 make 501 events, one over the limit, so the event dated 0 falls out and 1 to 500
// remain. No session is started, because events of unknown sessions are logged as well.
TEST_F(AgentStoreTest, RecentEventsKeepTheLast500) {
    for (int index = 0; index < 501; ++index) {
        store->apply(turnStarted("s", Date{static_cast<double>(index)}), AgentStore::Publish::no);
    }
    const std::vector<AgentEvent> events = store->recentEvents();
    ASSERT_EQ(events.size(), AgentStore::recentEventLimit);
    EXPECT_EQ(events.front().timestamp, Date{1});
    EXPECT_EQ(events.back().timestamp, Date{500});
}

// Codex is registered between the two pi registrations, so a store that moved a repeated harness
// to the end would put codex first and fail the check.
TEST_F(AgentStoreTest, RegisteringTwiceKeepsThePositionAndTakesTheSecondValues) {
    store->registerHarness({.id = {"pi"}, .displayName = "pi"}, {});
    registerCodex(false);
    AdapterCapabilities second;
    second.reportsFilePaths = true;
    store->registerHarness({.id = {"pi"}, .displayName = "pi 2"}, second);
    const Snapshot snapshot = store->snapshot();
    ASSERT_EQ(snapshot.harnesses.size(), 2u);
    EXPECT_EQ(snapshot.harnesses[0].identity.displayName, "pi 2");
    EXPECT_TRUE(snapshot.harnesses[0].capabilities.reportsFilePaths);
    EXPECT_EQ(snapshot.harnesses[1].identity.id, codex);
    EXPECT_EQ(store->identity({"pi"})->displayName, "pi 2");
    EXPECT_FALSE(store->capabilities({"absent"}).has_value());
}

TEST_F(AgentStoreTest, RequestsEnterAndLeave) {
    struct Case {
        const char* name;
        std::vector<AgentEvent> events;
        std::vector<std::string> approvals;
        std::vector<std::string> questions;
    };
    // Each row lists the events to apply after the session starts, then the approvals and the
    // questions expected to remain, in order.
    const std::vector<Case> cases = {
        {"arrival order", {blocked(approval("a1", "s")), blocked(approval("a2", "s"))}, {"a1", "a2"}, {}},
        {"a repeat keeps its place",
         {blocked(approval("a1", "s")), blocked(approval("a2", "s")), blocked(approval("a1", "s", "ls"))},
         {"a1", "a2"},
         {}},
        {"unblocked leaves, the rest keep their order",
         {blocked(approval("a1", "s")), blocked(approval("a2", "s")), blocked(approval("a3", "s")),
          unblocked("a2", "s")},
         {"a1", "a3"},
         {}},
        {"unblocking an id that is not pending changes nothing",
         {blocked(approval("a1", "s")), unblocked("zz", "s")},
         {"a1"},
         {}},
        {"questions",
         {asked(question("q1", "s")), asked(question("q2", "s")),
          event("s", {AgentEventKind::InputResolved{{"q1"}, {InputResolution::Answered{}}}})},
         {},
         {"q2"}},
    };
    for (const Case& c : cases) {
        // Each row gets a new store, so requests left pending by one row cannot appear in the
        // next.
        const auto fresh = AgentStore::make({.clock = clock, .timeZone = TimeZone::named("UTC").value()});
        fresh->apply(started("s"));
        for (const AgentEvent& e : c.events) fresh->apply(e);
        const Snapshot snapshot = fresh->snapshot();
        EXPECT_EQ(approvalIDs(snapshot), c.approvals) << c.name;
        EXPECT_EQ(questionIDs(snapshot), c.questions) << c.name;
    }

    // The rows compare ids only. This part checks that a repeat also replaces the content, both in
    // the pending list and in the agent's own blocked state.
    store->apply(started("s"));
    store->apply(blocked(approval("a1", "s")));
    store->apply(blocked(approval("a1", "s", "ls")));
    const Snapshot snapshot = store->snapshot();
    EXPECT_EQ(snapshot.approvals.front().operation, "ls");
    EXPECT_EQ(snapshot.agents.front()->state, (AgentState{AgentState::Blocked{{approval("a1", "s", "ls")}}}));
}

TEST_F(AgentStoreTest, ResolvingFromTheApplication) {
    store->apply(started("s"));
    store->apply(blocked(approval("a1", "s")));
    store->apply(asked(question("q1", "s")));
    auto stream = store->subscribe();
    // Discards the snapshot that subscribing delivers, so later drains hold only what the calls
    // below publish.
    drain(stream);

    store->resolveApproval({"a1"}, {ApprovalResolution::Denied{}}, ResolutionRoute::owner, true, start);
    std::vector<Snapshot> published = drain(stream);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published[0].approvals.empty());
    EXPECT_EQ(questionIDs(published[0]), std::vector<std::string>{"q1"});

    // Already dropped and no session given: nothing happens.
    store->resolveApproval({"a1"}, {ApprovalResolution::Approved{}}, ResolutionRoute::owner, false, start);
    EXPECT_TRUE(drain(stream).empty());

    // With the session, the agent is still reduced.
    const Agent before = *find(store->snapshot(), "s");
    // The approval is no longer pending, so the session has to be passed in: without it the store
    // has no request from which to learn which agent to update.
    store->resolveApproval({"a1"}, {ApprovalResolution::Approved{}}, ResolutionRoute::owner, false,
                           start.advanced(30), session("s"));
    published = drain(stream);
    ASSERT_EQ(published.size(), 1u);
    Agent expected = before;
    // The expected agent is computed by reducing the matching Unblocked event on a copy, so
    // resolving from the application must leave the agent just as an event from the harness would.
    expected.reduce({AgentEventKind::Unblocked{{"a1"}, {ApprovalResolution::Approved{}}}},
                    start.advanced(30));
    EXPECT_EQ(published[0].agents.front().get(), expected);

    store->resolveRequest({question("q1", "s")}, start);
    published = drain(stream);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published[0].inputRequests.empty());

    // A rule's approval enters the request and answers it with one publish.
    store->applyApprovedByRule(blocked(approval("a2", "s")), UUID::random());
    published = drain(stream);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published[0].approvals.empty());
    // Only a Blocked event carries a request to approve, so any other kind passed here, such as a
    // turn start, must publish nothing.
    store->applyApprovedByRule(turnStarted("s"), UUID::random());
    EXPECT_TRUE(drain(stream).empty());
}

// The requests belong to the grandchild and the child, not to the session that ends, so they
// disappear only if the whole tree is walked. The unrelated session keeps its agent and its
// approval.
TEST_F(AgentStoreTest, EndingASessionEndsItsTreeAndItsRequests) {
    struct Case {
        const char* name;
        EndReason reason;
    };
    for (const Case& c :
         {Case{"finished", {EndReason::Finished{}}}, Case{"lost track", {EndReason::LostTrack{}}}}) {
        const auto fresh = AgentStore::make({.clock = clock, .timeZone = TimeZone::named("UTC").value()});
        fresh->apply(started("parent"));
        fresh->apply(started("child", "parent"));
        fresh->apply(started("grandchild", "child"));
        fresh->apply(started("other"));
        fresh->apply(blocked(approval("a1", "grandchild")));
        fresh->apply(blocked(approval("a2", "other")));
        fresh->apply(asked(question("q1", "child")));
        fresh->apply(ended("parent", c.reason));
        const Snapshot snapshot = fresh->snapshot();
        EXPECT_EQ(agentNames(snapshot), std::vector<std::string>{"other"}) << c.name;
        EXPECT_EQ(approvalIDs(snapshot), std::vector<std::string>{"a2"}) << c.name;
        EXPECT_TRUE(snapshot.inputRequests.empty()) << c.name;
    }
}

TEST_F(AgentStoreTest, ACycleOfParentsEndsAndDismissesOnce) {
    // a → b → c → a, and d its own parent.
    SessionInfo a = info("a", "c"), b = info("b", "a"), c = info("c", "b"), d = info("d", "d");
    // Each agent is put in the errored state because dismiss acts on an errored root. When a
    // starts, its parent c does not exist yet, so the links may be completed later.
    for (const SessionInfo& value : {a, b, c, d}) {
        store->apply(event(value.id.native, {AgentEventKind::SessionStarted{value}}));
        store->apply(erroredEvent(value.id.native));
    }
    // Following children from b reaches c, then a, then b again, so the walk has to stop at
    // sessions it has already visited. The self-parented d is not on that cycle and stays.
    store->dismiss(session("b"), start);
    EXPECT_EQ(agentNames(store->snapshot()), std::vector<std::string>{"d"});
    store->dismiss(session("d"), start);
    EXPECT_TRUE(store->snapshot().agents.empty());

    // A new turn brings back all four agents without another session start, so dismissing hides an
    // agent and does not forget it. The cycle is then walked again, this time by ending sessions.
    for (const SessionInfo& value : {a, b, c, d}) store->apply(turnStarted(value.id.native));
    EXPECT_EQ(store->snapshot().agents.size(), 4u);
    store->apply(ended("a", {EndReason::Finished{}}));
    store->apply(ended("d", {EndReason::Finished{}}));
    EXPECT_TRUE(store->snapshot().agents.empty());
}

TEST_F(AgentStoreTest, DismissHidesAnErroredTreeButNotItsBusySubagents) {
    store->apply(started("idle"));
    store->apply(started("root"));
    store->apply(erroredEvent("root"));
    store->apply(started("idle-child", "root"));
    store->apply(started("errored-child", "root"));
    store->apply(erroredEvent("errored-child"));
    store->apply(started("working-child", "root"));
    store->apply(turnStarted("working-child"));
    store->apply(started("blocked-child", "root"));
    store->apply(blocked(approval("a", "blocked-child")));
    store->apply(started("grandchild", "idle-child"));

    auto stream = store->subscribe();
    drain(stream);
    // Neither call may do anything: dismissing works from a root that has errored, and these two
    // are idle and working.
    store->dismiss(session("idle"), start);
    store->dismiss(session("working-child"), start);
    EXPECT_TRUE(drain(stream).empty());

    // Root, idle-child, errored-child and grandchild disappear together in one publish. The
    // working and blocked children stay although their parent is gone.
    store->dismiss(session("root"), start.advanced(1));
    const std::vector<Snapshot> published = drain(stream);
    ASSERT_EQ(published.size(), 1u);
    // The names come in alphabetical order, not the order of starting, in which idle came first
    // and blocked-child last.
    EXPECT_EQ(agentNames(published[0]), (std::vector<std::string>{"blocked-child", "idle", "working-child"}));
    EXPECT_EQ(published[0].generatedAt, start.advanced(1));
}

TEST_F(AgentStoreTest, WithLiveAgentOnlyForLiveTopLevelSessions) {
    store->apply(started("parent"));
    store->apply(started("child", "parent"));
    store->apply(started("dismissed"));
    store->apply(erroredEvent("dismissed"));
    store->dismiss(session("dismissed"), start);

    // The callback's return value is passed back to the caller, so a caller can take what it needs
    // from the agent without holding on to it.
    EXPECT_EQ(store->withLiveAgent(session("parent"), [](const Agent& agent) { return agent.id.native; }),
              "parent");
    for (const char* native : {"child", "dismissed", "unknown"}) {
        try {
            store->withLiveAgent(session(native), [](const Agent&) {});
            // Reached only if nothing was thrown, which would mean that the session was wrongly
            // accepted.
            ADD_FAILURE() << native;
        } catch (const AdapterError& error) {
            EXPECT_EQ(error.description(), "Choose a live parent session in the running Glimagents app.")
                << native;
        }
    }
}

// The returned bool tells whether the setting changed, so a request that is refused and one that
// is already met both give false.
TEST_F(AgentStoreTest, OwnerStatusAndPassthrough) {
    store->apply(started("s"));
    EXPECT_FALSE(store->setPassthrough(session("s"), true)) << "no capabilities known";
    registerCodex(false);
    EXPECT_FALSE(store->setPassthrough(session("s"), true)) << "the harness cannot pass through";
    registerCodex(true);
    EXPECT_TRUE(store->setPassthrough(session("s"), true));
    EXPECT_FALSE(store->setPassthrough(session("s"), true)) << "already on";
    EXPECT_FALSE(store->setPassthrough(session("unknown"), true));

    auto stream = store->subscribe();
    drain(stream);
    store->setOwnerStatus(OwnerStatus::busy, std::nullopt);
    // Going busy turns passthrough off, and it cannot be turned on again while busy. Returning to
    // available below does not restore it.
    EXPECT_FALSE(store->snapshot().agents.front()->isPassthrough);
    EXPECT_FALSE(store->setPassthrough(session("s"), true)) << "busy";
    store->setOwnerStatus(OwnerStatus::busy, std::nullopt);
    store->setOwnerStatusKeepingError(OwnerStatus::available);
    EXPECT_FALSE(store->snapshot().agents.front()->isPassthrough);
    // The status is already available, but the new error text is a change in itself and causes a
    // publish.
    store->setOwnerStatus(OwnerStatus::available, "Owner status could not be saved.");
    store->setOwnerStatusKeepingError(OwnerStatus::off);
    const std::vector<Snapshot> published = drain(stream);
    // The four are busy, available, available with the error, and off. The refused passthrough
    // adds none either. The last one still carries the error, since that call changes only the
    // status.
    ASSERT_EQ(published.size(), 4u) << "the repeated busy publishes nothing";
    EXPECT_EQ(published[3].ownerStatus, OwnerStatus::off);
    EXPECT_EQ(published[3].ownerStatusPersistenceError, "Owner status could not be saved.");
}

TEST_F(AgentStoreTest, UsageAndRecoveryPublishOnlyChanges) {
    auto stream = store->subscribe();
    drain(stream);
    const UsageSnapshot usage{
        .harness = codex, .limits = {{.id = "week", .usedPercent = 40}}, .updatedAt = start};
    store->updateUsage(usage);
    EXPECT_TRUE(drain(stream).empty()) << "unregistered harness";
    // Only two publishes are expected in the end, one for usage and one for recovery, so
    // registering a harness publishes nothing by itself.
    registerCodex();
    store->updateUsage(usage);
    store->updateUsage(usage);
    RecoverySnapshot recovery{.enabled = true, .supportedHarnesses = {codex}};
    recovery.jobs[session("s")] = {.session = session("s"), .phase = RecoveryJobSnapshot::Phase::needsReset};
    store->updateRecovery(recovery);
    store->updateRecovery(recovery);
    const std::vector<Snapshot> published = drain(stream);
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0].harnesses.front().usage, usage);
    EXPECT_EQ(published[1].recovery, recovery);
}

// tick returns true only when it published. Time passing is not enough: some agent must have gone
// stale or the calendar day must have changed since the last tick.
TEST_F(AgentStoreTest, TickPublishesWhenFreshnessOrTheDayChanges) {
    store->apply(started("s"));
    store->apply(turnStarted("s"));
    auto stream = store->subscribe();
    drain(stream);

    EXPECT_FALSE(store->tick(start));
    EXPECT_FALSE(store->tick(start.advanced(60))) << "still within the threshold";
    EXPECT_TRUE(drain(stream).empty());

    EXPECT_TRUE(store->tick(start.advanced(61)));
    std::vector<Snapshot> published = drain(stream);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].shownState(published[0].agents.front()), AgentState{AgentState::Unknown{}});
    // The agent went stale at 61 seconds and is still stale an hour later, so there is nothing new
    // to show.
    EXPECT_FALSE(store->tick(start.advanced(3600)));

    // Twelve hours on, a new day begins: one publish although freshness is unchanged.
    EXPECT_TRUE(store->tick(start.advanced(12 * 3600)));
    EXPECT_FALSE(store->tick(start.advanced(12 * 3600 + 1)));
    EXPECT_EQ(drain(stream).size(), 1u);
}

TEST_F(AgentStoreTest, TheClockTicksOnTheStoresClock) {
    store->apply(started("s"));
    store->apply(turnStarted("s"));
    auto stream = store->subscribe();
    drain(stream);
    store->tick(start);
    drain(stream);

    store->startClock(30);
    // Waits until the store's clock loop is asleep on the manual clock. If time moved before that,
    // the loop would start its 30 seconds from the later time and miss the intended tick. The 10
    // seconds are a real-time limit against hanging.
    ASSERT_TRUE(clock->waitForSleepers(1, 10s));
    clock->advance(30s);
    // The loop sleeping again means its first tick is over, so the empty drain that follows is a
    // real result and not just an early look.
    ASSERT_TRUE(clock->waitForSleepers(1, 10s));
    EXPECT_TRUE(drain(stream).empty()) << "30 seconds: still fresh";
    // Brings the total to 61 seconds, one past the threshold.
    clock->advance(31s);
    // The tick runs alongside the test, so this waits for the snapshot with next; drain could look
    // before it arrives.
    std::optional<Snapshot> stale = stream.next();
    ASSERT_TRUE(stale.has_value());
    EXPECT_EQ(stale->generatedAt, start.advanced(61));
    store->stopClock();
    EXPECT_EQ(clock->sleeperCount(), 0u);

    store->startClock(30);
    ASSERT_TRUE(clock->waitForSleepers(1, 10s));
    // Releasing the fixture's pointer destroys the store while its clock is running. No sleeper
    // may remain, and the subscription, which outlives the store, must end instead of waiting
    // forever.
    store.reset();  // the clock ends with the store
    EXPECT_EQ(clock->sleeperCount(), 0u);
    EXPECT_FALSE(stream.next().has_value()) << "the stream finishes with the store";
}

TEST_F(AgentStoreTest, ANewSubscriberFirstGetsTheCurrentSnapshot) {
    store->apply(started("s"));
    store->apply(blocked(approval("a", "s")));
    // Time moves with no event, so the first snapshot must be generated at the moment of
    // subscribing and not be a copy of the last one published.
    clock->advance(5s);
    auto stream = store->subscribe(BufferingPolicy::bufferingNewest(1));
    const std::vector<Snapshot> first = drain(stream);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], store->snapshot());
    EXPECT_EQ(first[0].generatedAt, start.advanced(5));
}

TEST_F(AgentStoreTest, EverySubscriberSeesEverySnapshotInOrder) {
    constexpr int writers = 4;
    constexpr int eventsEach = 50;
    for (int writer = 0; writer < writers; ++writer) store->apply(started("w" + std::to_string(writer)));
    auto first = store->subscribe();
    auto second = store->subscribe();
    {
        // The threads join when this block closes, so both drains run after the last apply has
        // returned.
        std::vector<std::jthread> threads;
        for (int writer = 0; writer < writers; ++writer) {
            threads.emplace_back([this, writer] {
                for (int index = 0; index < eventsEach; ++index) {
                    store->apply(turnStarted("w" + std::to_string(writer), start.advanced(index + 1)));
                }
            });
        }
    }
    const std::vector<Snapshot> seenFirst = drain(first);
    const std::vector<Snapshot> seenSecond = drain(second);
    // The snapshot from subscribing plus 4 writers times 50 events gives 201. Every event changes
    // lastEventAt, so each one publishes.
    ASSERT_EQ(seenFirst.size(), 1u + writers * eventsEach);
    EXPECT_EQ(seenFirst, seenSecond);
    // Each writer's events show up one after another in its own order.
    std::vector<double> lastSeen(writers, 0);
    for (const Snapshot& snapshot : seenFirst) {
        for (int writer = 0; writer < writers; ++writer) {
            // Indexing by writer relies on the snapshot listing w0 to w3 in that order.
            const double at = snapshot.agents[writer]->lastEventAt.secondsSince(start);
            EXPECT_GE(at, lastSeen[writer]);
            lastSeen[writer] = at;
        }
    }
    EXPECT_EQ(seenFirst.back(), store->snapshot());
}

TEST_F(AgentStoreTest, SnapshotsShareTheAgentsAnEventLeftUnchanged) {
    store->apply(started("a"));
    store->apply(started("b"));
    const Snapshot before = store->snapshot();
    store->apply(turnStarted("a"));
    const Snapshot after = store->snapshot();
    // Only the agent that changed gets a new object, while the other is shared between the
    // snapshots. An agent in a published snapshot must therefore be replaced and never modified in
    // place.
    EXPECT_NE(after.agents[0].pointer(), before.agents[0].pointer());
    EXPECT_EQ(after.agents[1].pointer(), before.agents[1].pointer());
    EXPECT_EQ(before.agents[0]->state, AgentState{AgentState::Idle{}})
        << "a published snapshot never changes";
}

TEST_F(AgentStoreTest, ConsumeAppliesAStreamUntilItEnds) {
    auto [events, input] = AsyncStream<AgentEvent>::make();
    input.yield(started("s"));
    input.yield(turnStarted("s"));
    // The stream is finished before consume is called, because consume returns only at the end of
    // the stream and would otherwise block this thread.
    input.finish();
    store->consume(events);
    EXPECT_EQ(store->snapshot().workingCount(), 1u);
}

// Six failed runs in one turn are enough for a note under the default thresholds. The harness must
// be registered as reporting tool outcomes before the calls arrive.
TEST_F(AgentStoreTest, CirclesNotesFollowTheTurnWhileTheAgentWorks) {
    AdapterCapabilities capabilities;
    capabilities.reportsToolOutcomes = true;
    store->registerHarness({.id = codex, .displayName = "Codex"}, capabilities);
    store->apply(started("s"));
    store->apply(turnStarted("s"));
    for (int index = 0; index < 6; ++index) {
        const ToolCall call{.rawName = "Bash",
                            .activity = Activity::instrumenting,
                            .callID = "call-" + std::to_string(index),
                            .shellCommand = "make test",
                            .outcomeReported = true};
        store->apply(event("s", {AgentEventKind::ToolCallStarted{call}}, start.advanced(index)));
        store->apply(event("s", {AgentEventKind::ToolCallFinished{call, {ToolOutcome::Failed{"exit 2"}}}},
                           start.advanced(index)));
    }
    Snapshot snapshot = store->snapshot();
    ASSERT_EQ(snapshot.circlesNotes.size(), 1u);
    const auto* failed = std::get_if<CirclesNote::Failed>(&snapshot.circlesNotes.at(session("s")).reason);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->count, 6);

    // No note while the session waits for the owner.
    store->apply(blocked(approval("a", "s")));
    EXPECT_TRUE(store->snapshot().circlesNotes.empty());
    store->apply(event("s", {AgentEventKind::Unblocked{{"a"}, {ApprovalResolution::Relinquished{}}}}));
    EXPECT_TRUE(store->snapshot().circlesNotes.empty()) << "shown unknown";
    const ToolCall next{.rawName = "Bash", .activity = Activity::instrumenting, .callID = "call-6"};
    // The new call puts the agent back to work, and the note returns although this call has not
    // finished. The six failures were kept while the agent was blocked.
    store->apply(event("s", {AgentEventKind::ToolCallStarted{next}}, start.advanced(7)));
    EXPECT_EQ(store->snapshot().circlesNotes.size(), 1u);

    auto stream = store->subscribe();
    drain(stream);
    // Six failures fall short of seven, so the note goes at once, with no new event from the
    // agent. Setting six again brings it back.
    store->setCirclesThresholds({.failedRuns = 7});
    EXPECT_TRUE(drain(stream).front().circlesNotes.empty());
    store->setCirclesThresholds({.failedRuns = 6});
    store->dismissCircles(session("s"), start);
    store->dismissCircles(session("s"), start);
    const std::vector<Snapshot> published = drain(stream);
    // One publish comes from lowering the threshold and one from the first dismissal.
    ASSERT_EQ(published.size(), 2u) << "the second dismissal publishes nothing";
    EXPECT_TRUE(published[1].circlesNotes.empty());
}

TEST_F(AgentStoreTest, CirclesThresholdsAreValidatedTogether) {
    struct Case {
        CirclesThresholds given;
        CirclesThresholds kept;
    };
    // One value out of range discards all three: in the second row 400 is refused, so 10 and 60
    // are dropped as well and the defaults 6, 8 and 30 apply.
    const std::vector<Case> cases = {
        {{6, 8, 0}, {6, 8, 30}},
        {{10, 400, 60}, {6, 8, 30}},
        {{10, 12, 60}, {10, 12, 60}},
    };
    for (const Case& c : cases) {
        const auto fresh = AgentStore::make(
            {.circlesThresholds = c.given, .clock = clock, .timeZone = TimeZone::named("UTC").value()});
        auto stream = fresh->subscribe();
        drain(stream);
        // The check is indirect: setting the values the store should already hold must count as no
        // change and publish nothing.
        fresh->setCirclesThresholds(c.kept);
        EXPECT_TRUE(drain(stream).empty()) << c.given.failedRuns << " " << c.given.repeatedCalls;
    }
}

// The raw strings differ from the enumerator names, as in needs-reset for needsReset, and parsing
// is exact, so a different spelling or capital letter gives nullopt.
TEST(RecoveryRecords, PhaseRawValues) {
    for (RecoveryJobSnapshot::Phase phase : allRecoveryJobPhases) {
        EXPECT_EQ(parseRecoveryJobPhase(toString(phase)), phase);
    }
    EXPECT_EQ(toString(RecoveryJobSnapshot::Phase::needsReset), "needs-reset");
    EXPECT_EQ(parseRecoveryJobPhase("needsReset"), std::nullopt);
    EXPECT_EQ(parseRecoveryFailureKind("quota"), RecoveryFailureKind::quota);
    EXPECT_EQ(parseRecoveryFailureKind("Quota"), std::nullopt);
}

}  // namespace
}  // namespace glim

namespace glim {
namespace {

TEST(RequestEnding, ResolutionsGiveOutcomeRouteAndStatus) {
    using A = ApprovalResolution;
    using I = InputResolution;
    using O = RequestOutcome;
    using R = ResolutionRoute;
    // No resolution has this route as its fixed one, so seeing it in a result proves that the
    // caller's route was passed through.
    const R given = R::notification;
    // Endings decided by a person or elsewhere keep the caller's route, while the others, such as
    // a timeout, replace it with their own. A status is filled in only when the owner status made
    // the decision.
    const std::vector<std::pair<ApprovalResolution, RequestEnding>> approvals = {
        {{A::PassedThrough{}}, {O::passedThrough, R::passThrough}},
        {{A::TimedOut{}}, {O::timedOut, R::timeout}},
        {{A::Relinquished{}}, {O::relinquished, R::relinquished}},
        {{A::Approved{}}, {O::approved, given}},
        {{A::Denied{}}, {O::denied, given}},
        {{A::ResolvedElsewhere{}}, {O::resolvedElsewhere, given}},
        {{A::SessionEnded{}}, {O::sessionEnded, R::sessionEnd}},
        {{A::DeniedByStatus{OwnerStatus::off}}, {O::declined, R::status, OwnerStatus::off}},
    };
    for (const auto& [resolution, expected] : approvals) {
        // The rows have no names, so a failure prints the index of the resolution's variant
        // alternative to identify the row.
        EXPECT_EQ(requestEnding(resolution, given), expected) << resolution.value.index();
    }
    // Declined and DeclinedByStatus share an outcome and are told apart by route and status: the
    // first keeps the caller's route, the second reports the status route together with away.
    const std::vector<std::pair<InputResolution, RequestEnding>> questions = {
        {{I::PassedThrough{}}, {O::passedThrough, R::passThrough}},
        {{I::TimedOut{}}, {O::timedOut, R::timeout}},
        {{I::Relinquished{}}, {O::relinquished, R::relinquished}},
        {{I::Answered{}}, {O::answered, given}},
        {{I::ResolvedElsewhere{}}, {O::resolvedElsewhere, given}},
        {{I::SessionEnded{}}, {O::sessionEnded, R::sessionEnd}},
        {{I::Declined{}}, {O::declined, given}},
        {{I::DeclinedByStatus{OwnerStatus::away}}, {O::declined, R::status, OwnerStatus::away}},
    };
    for (const auto& [resolution, expected] : questions) {
        EXPECT_EQ(requestEnding(resolution, given), expected) << resolution.value.index();
    }
}

}  // namespace
}  // namespace glim
