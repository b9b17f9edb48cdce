/*
 * Checks stored island preferences, activity titles and the feed that picks which activity to
 * show. Preferences go through an ini file in a temporary directory, so loading is tested from
 * real text. The feed is stateful: its first update sets a baseline of turn boundaries and later
 * ones are compared with it, so a test that expects a turn needs at least two calls. A turn shows
 * for a few seconds and gives way to a request.
 */
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/IslandPanel/IslandFeed.hpp"
#include "Tinyquarter/SettingsStore/IslandPreferences.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace glim::app {
namespace {

using Mode = IslandPreferences::Mode;
using Animation = IslandPreferences::Animation;

class IslandPreferencesTest : public ::testing::Test {
public:
    std::string file() const { return directory.path("defaults.ini"); }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is written before a load reads it. General is the section where Qt settings keep keys
    // without a group.
    void write(const std::string& text) const { std::ofstream(file()) << "[General]\n" << text; }

    testing::TemporaryDirectory directory;
};

TEST_F(IslandPreferencesTest, StoredTextsLoadLenientlyAsTheirDefaults) {
    // Empty braces expect plain defaults. Names match by exact case, so always is not Always. A
    // wrong list entry costs just itself: fireworks is dropped and its neighbours stay. The marker
    // @Invalid() is how Qt settings write an empty variant, and here it leaves the events at their
    // default. A single name without a comma still counts as a list.
    const struct {
        std::string stored;
        IslandPreferences expected;
    } cases[] = {
        {"", {}},
        {"IslandMode=Always\nIslandAnimation=Walking\nIslandLiveActivities=true\nIslandEvents=started, "
         "error\n",
         {Mode::always, Animation::walking, true, {IslandEvent::started, IslandEvent::error}}},
        {"IslandMode=always\nIslandAnimation=walking\nIslandLiveActivities=yes\n", {}},
        {"IslandMode=Off\nIslandEvents=@Invalid()\n", {.mode = Mode::off}},
        {"IslandEvents=completed, fireworks, input\n",
         {.events = {IslandEvent::completed, IslandEvent::input}}},
        {"IslandEvents=approval\n", {.events = {IslandEvent::approval}}},
        {"IslandMode=7\nIslandLiveActivities=1\n", {}},
    };
    for (const auto& test : cases) {
        write(test.stored);
        EXPECT_EQ(IslandPreferences::load(desktop::UserDefaults(file())), test.expected) << test.stored;
    }
}

TEST_F(IslandPreferencesTest, AnEmptyStoredListMeansNoEventsAndSavingRoundTrips) {
    desktop::UserDefaults defaults(file());
    const IslandPreferences none{.mode = Mode::always, .events = {}};
    none.save(defaults);
    // Loads through a second object on the same path, not through the one that saved.
    EXPECT_EQ(IslandPreferences::load(desktop::UserDefaults(file())), none);

    const IslandPreferences some{Mode::off,
                                 Animation::walking,
                                 true,
                                 {IslandEvent::started, IslandEvent::approval, IslandEvent::completed}};
    some.save(defaults);
    EXPECT_EQ(IslandPreferences::load(desktop::UserDefaults(file())), some);
    EXPECT_EQ(defaults.text("IslandMode"), "Off");
    EXPECT_EQ(defaults.text("IslandAnimation"), "Walking");
    // In the enumeration's order, whatever order they were chosen in.
    EXPECT_EQ(defaults.textList("IslandEvents"),
              (std::vector<std::string>{"approval", "completed", "started"}));
}

TEST(IslandActivityTitle, CountsOrTheEventsTitle) {
    const struct {
        IslandEvent event;
        int count;
        std::string title;
    } cases[] = {
        {IslandEvent::error, 3, "3 agents need attention"},    {IslandEvent::input, 2, "2 requests waiting"},
        {IslandEvent::approval, 1, "Approval needed"},         {IslandEvent::input, 1, "Agent needs input"},
        {IslandEvent::error, 1, "Agent encountered an error"}, {IslandEvent::completed, 1, "Task completed"},
        {IslandEvent::started, 1, "Agent started working"},
    };
    for (const auto& test : cases) {
        // The id is the same filler in each row, even for requests, because the title follows from
        // event and count. From 2 up, errors and requests get a counted sentence; a count of 1
        // takes the event's own title.
        IslandActivity activity{
            .id = {IslandActivity::ID::Error{}}, .event = test.event, .count = test.count};
        EXPECT_EQ(activity.title(), test.title);
    }
}

// Snapshots of sessions of one harness, by native identifier.
class IslandFeedTest : public ::testing::Test {
public:
    static SessionID session(const std::string& native) { return {HarnessID{"codex"}, native}; }

    // Derives the sprite variant from the native name, so a test can tell characters apart. The
    // name also becomes part of a URL and must leave it parseable. Without a model no telemetry is
    // set.
    SharedValue<Agent> agent(const std::string& native, AgentState state,
                             std::optional<Agent::TurnBoundary> boundary = std::nullopt,
                             std::optional<std::string> model = std::nullopt) {
        SessionInfo info{.id = session(native), .workingDirectory = *sys::parseUrl("file:///tmp/" + native)};
        Agent made(info, HarnessID{"codex"}, SpriteVariantID{"v-" + native}, std::move(state), Date{1});
        made.liveTurnBoundary = boundary;
        if (model) made.telemetry = SessionTelemetry{.model = model};
        return made;
    }
    static ApprovalRequest approval(const std::string& id, const std::string& native, double at) {
        return ApprovalRequest{
            .id = {id}, .session = session(native), .operation = "ls", .requestedAt = Date{at}};
    }
    static InputRequest input(const std::string& id, const std::string& native, double at) {
        InputRequest request;
        request.id = {id};
        request.session = session(native);
        request.requestedAt = Date{at};
        return request;
    }
    static AgentState working() { return {AgentState::Working{}}; }
    static AgentState idle() { return {AgentState::Idle{}}; }
    static AgentState errored() { return {AgentState::Errored{}}; }
    static Agent::TurnBoundary completedAt(double at) { return {Agent::TurnBoundary::Completed{Date{at}}}; }
    static Agent::TurnBoundary startedAt(double at) { return {Agent::TurnBoundary::Started{Date{at}}}; }
    static PendingRequestID approvalID(const std::string& id) { return {ApprovalID{id}}; }

    // Drives the fixture's own feed, which remembers earlier calls. Preferences are passed anew
    // each time, so a test can change them between updates.
    void update(const Snapshot& snapshot, double now = 100, bool officeInView = false) {
        feed.update(snapshot, preferences, officeInView, now);
    }

    IslandPreferences preferences{.mode = Mode::always,
                                  .events = {IslandEvent::approval, IslandEvent::input, IslandEvent::error,
                                             IslandEvent::completed, IslandEvent::started}};
    IslandFeed feed;
};

TEST_F(IslandFeedTest, TheOldestEnabledRequestSpeaksForAllOfThem) {
    Snapshot snapshot;
    snapshot.agents = {agent("a", working(), std::nullopt, "gpt-5"), agent("b", working())};
    // The times interleave the two kinds: p1 at 10, q1 at 11, p2 at 12. The oldest, p1, gives the
    // id, event and time. The count of 3 takes in both kinds, while the agent count of 2 counts
    // sessions, not requests.
    snapshot.approvals = {approval("p1", "a", 10), approval("p2", "a", 12)};
    snapshot.inputRequests = {input("q1", "b", 11)};
    update(snapshot);
    ASSERT_TRUE(feed.activity);
    // Refers to the value inside the feed, so it is read before the next update changes that
    // value.
    const IslandActivity& activity = *feed.activity;
    EXPECT_EQ(activity.id, IslandActivity::ID{IslandActivity::ID::Request{approvalID("p1")}});
    EXPECT_EQ(activity.event, IslandEvent::approval);
    EXPECT_EQ(activity.count, 3);
    EXPECT_EQ(activity.agentCount, 2);
    EXPECT_EQ(activity.requestedAt, Date{10});
    EXPECT_EQ(activity.requestIDs, (std::set<PendingRequestID>{approvalID("p1"), approvalID("p2"),
                                                               PendingRequestID{InputRequestID{"q1"}}}));
    EXPECT_EQ(activity.characters,
              (std::vector<AgentCharacter>{{SpriteVariantID{"v-a"}, ModelIdentity{.model = "gpt-5"}},
                                           {SpriteVariantID{"v-b"}, std::nullopt}}));

    // Six sessions waiting: five characters; a request without its agent draws the neutral one.
    snapshot.approvals.clear();
    snapshot.inputRequests.clear();
    // None of the sessions s0 to s5 has an agent in the snapshot. The characters stop at five, but
    // the count still says 6.
    for (int index = 0; index < 6; ++index) {
        snapshot.approvals.push_back(
            approval("w" + std::to_string(index), "s" + std::to_string(index), 20 + index));
    }
    update(snapshot);
    ASSERT_TRUE(feed.activity);
    EXPECT_EQ(feed.activity->characters.size(), 5u);
    EXPECT_EQ(feed.activity->characters[0], (AgentCharacter{SpriteVariantID::neutral(), std::nullopt}));
    EXPECT_EQ(feed.activity->count, 6);
}

TEST_F(IslandFeedTest, DisabledKindsFallThroughToErrorsAndAWaitingAgentIsNotErrored) {
    // Approvals are off, so p1 is not shown, yet it still marks a as waiting instead of errored.
    // That leaves b and c: the id names b, the count is 2 and two characters are drawn, while
    // agentCount stays at 1 and no request time is set.
    preferences.events = {IslandEvent::input, IslandEvent::error};
    Snapshot snapshot;
    snapshot.agents = {agent("a", errored()), agent("b", errored()), agent("c", errored())};
    snapshot.approvals = {approval("p1", "a", 10)};
    update(snapshot);
    ASSERT_TRUE(feed.activity);
    EXPECT_EQ(feed.activity->id, IslandActivity::ID{IslandActivity::ID::Error{session("b")}});
    EXPECT_EQ(feed.activity->count, 2);
    EXPECT_EQ(feed.activity->characters.size(), 2u);
    EXPECT_TRUE(feed.activity->requestIDs.empty());
    EXPECT_EQ(feed.activity->agentCount, 1);
    EXPECT_FALSE(feed.activity->requestedAt);

    preferences.events = {IslandEvent::input};
    update(snapshot);
    EXPECT_FALSE(feed.activity);
}

TEST_F(IslandFeedTest, OwnerStatusOtherThanAvailableOrModeOffShowsNothing) {
    Snapshot snapshot;
    snapshot.agents = {agent("a", working())};
    snapshot.approvals = {approval("p1", "a", 10)};
    for (const OwnerStatus status : {OwnerStatus::busy, OwnerStatus::away, OwnerStatus::off}) {
        snapshot.ownerStatus = status;
        update(snapshot);
        EXPECT_FALSE(feed.activity);
        EXPECT_FALSE(feed.turn);
    }
    // Back to available, so that the mode alone explains the empty result.
    snapshot.ownerStatus = OwnerStatus::available;
    preferences.mode = Mode::off;
    update(snapshot);
    EXPECT_FALSE(feed.activity);
}

TEST_F(IslandFeedTest, ShownKeepsOnlyCurrentRequestsAndErrors) {
    Snapshot snapshot;
    snapshot.agents = {agent("a", working()), agent("b", errored())};
    snapshot.approvals = {approval("p1", "a", 10)};
    update(snapshot);
    const IslandActivity::ID request{IslandActivity::ID::Request{approvalID("p1")}};
    const IslandActivity::ID error{IslandActivity::ID::Error{session("b")}};
    const IslandActivity::ID gone{IslandActivity::ID::Error{session("z")}};
    // The test fills this set and update prunes it. The error of b stays beside the request, z
    // goes because the snapshot has no such agent, and p1 goes once its approval is cleared.
    feed.shown = {request, error, gone};
    update(snapshot);
    EXPECT_EQ(feed.shown, (std::set<IslandActivity::ID>{request, error}));
    snapshot.approvals.clear();
    update(snapshot);
    EXPECT_EQ(feed.shown, (std::set<IslandActivity::ID>{error}));
}

TEST_F(IslandFeedTest, ATurnShowsForFourSecondsAfterANewBoundaryButNeverOnTheFirstSnapshot) {
    Snapshot snapshot;
    // The first update just records this boundary, so a turn that ended before launch is not
    // announced.
    snapshot.agents = {agent("a", idle(), completedAt(5))};
    update(snapshot, 100);
    EXPECT_FALSE(feed.activity) << "the first snapshot after launch";

    snapshot.agents = {agent("a", idle(), completedAt(50))};
    update(snapshot, 101);
    ASSERT_TRUE(feed.activity);
    const IslandActivity::ID turn{IslandActivity::ID::Turn{session("a"), Date{50}, IslandEvent::completed}};
    EXPECT_EQ(feed.activity->id, turn);
    EXPECT_EQ(feed.activity->count, 1);
    ASSERT_TRUE(feed.turn);
    // Four seconds from the update's time of 101, not from the boundary's own date of 50.
    EXPECT_EQ(feed.turn->until, 105);

    // The same boundary again keeps the turn; it expires at `until` itself.
    update(snapshot, 103);
    EXPECT_TRUE(feed.activity);
    // Lets the turn run out without a new snapshot. Seeing the same boundary at 103 did not move
    // the end to 107. The end itself is excluded: 104.999 still shows, 105 does not.
    feed.refreshTurn(104.999);
    EXPECT_TRUE(feed.activity);
    feed.refreshTurn(105);
    EXPECT_FALSE(feed.activity);
    EXPECT_FALSE(feed.turn);
}

TEST_F(IslandFeedTest, BoundariesCountOnlyWithAMatchingStateAndAnEnabledKind) {
    // The baseline has no boundaries, so one in the next snapshot is new, and whether it shows
    // rests on the agent's state and the enabled kinds.
    Snapshot snapshot;
    snapshot.agents = {agent("a", working()), agent("b", idle())};
    update(snapshot, 100);

    const struct {
        std::string what;
        SharedValue<Agent> changed;
        std::set<IslandEvent> events;
        std::optional<IslandEvent> expected;
    } cases[] = {
        {"completed while still working", agent("a", working(), completedAt(9)), preferences.events,
         std::nullopt},
        {"started while idle", agent("b", idle(), startedAt(9)), preferences.events, std::nullopt},
        {"started while working", agent("a", working(), startedAt(9)), preferences.events,
         IslandEvent::started},
        {"completed while idle", agent("b", idle(), completedAt(9)), preferences.events,
         IslandEvent::completed},
        {"completed but disabled", agent("b", idle(), completedAt(9)), {IslandEvent::started}, std::nullopt},
    };
    for (const auto& test : cases) {
        // A fresh feed for each row keeps one row's turn from reaching the next.
        IslandFeed fresh;
        fresh.update(snapshot, preferences, false, 100);
        IslandPreferences chosen = preferences;
        chosen.events = test.events;
        Snapshot next;
        next.agents = {test.changed};
        fresh.update(next, chosen, false, 101);
        // Both branches need a common type, so the event is wrapped in an optional, and no
        // activity compares equal to an empty expectation.
        EXPECT_EQ(fresh.activity ? std::optional(fresh.activity->event) : std::nullopt, test.expected)
            << test.what;
    }
}

TEST_F(IslandFeedTest, AutomaticWithTheOfficeInViewShowsRequestsButNoTurns) {
    preferences.mode = Mode::automatic;
    Snapshot snapshot;
    snapshot.agents = {agent("a", idle())};
    // Sets the baseline, so the missing turn below comes from the office being in view and not
    // from the rule for first snapshots.
    update(snapshot, 100, true);
    snapshot.agents = {agent("a", idle(), completedAt(9))};
    update(snapshot, 101, true);
    EXPECT_FALSE(feed.activity);
    EXPECT_FALSE(feed.turn);

    snapshot.approvals = {approval("p1", "a", 10)};
    update(snapshot, 102, true);
    EXPECT_TRUE(feed.activity);
}

TEST_F(IslandFeedTest, AHeldTurnEndsWhenItsAgentMovesOnOrARequestComes) {
    Snapshot before;
    before.agents = {agent("a", idle())};
    // Takes a fresh feed through baseline and completion, then applies the given snapshot at 102.
    // The turn would last until 105, so if it is gone, the snapshot ended it and not the clock.
    // The check inside is an EXPECT because a fatal assertion returns without a value, which does
    // not compile in a lambda that returns one.
    const auto turnFor = [&](Snapshot later) {
        IslandFeed fresh;
        fresh.update(before, preferences, false, 100);
        Snapshot now;
        now.agents = {agent("a", idle(), completedAt(9))};
        fresh.update(now, preferences, false, 101);
        EXPECT_TRUE(fresh.turn);
        fresh.update(later, preferences, false, 102);
        return fresh;
    };
    Snapshot working;
    // The state is spelled out because the local snapshot named working hides the fixture's
    // function.
    working.agents = {agent("a", AgentState{AgentState::Working{}}, completedAt(9))};
    EXPECT_FALSE(turnFor(working).activity) << "working again";

    Snapshot asking;
    asking.agents = {agent("a", idle(), completedAt(9))};
    asking.approvals = {approval("p1", "a", 10)};
    const IslandFeed asked = turnFor(asking);
    EXPECT_FALSE(asked.turn);
    ASSERT_TRUE(asked.activity);
    EXPECT_TRUE(asked.activity->id.isRequest());

    // The request has already replaced the turn here, so dismissTurn finds none to end and the
    // activity stays.
    feed = turnFor(asking);
    feed.dismissTurn();
    EXPECT_TRUE(feed.activity) << "dismissing a turn leaves a request";
    Snapshot unchanged;
    unchanged.agents = {agent("a", idle(), completedAt(9))};
    // Repeating the snapshot keeps the turn, so the empty result below is the work of dismissTurn.
    IslandFeed turning = turnFor(unchanged);
    ASSERT_TRUE(turning.activity);
    turning.dismissTurn();
    EXPECT_FALSE(turning.activity);
    EXPECT_FALSE(turning.turn);
}

}  // namespace
}  // namespace glim::app
