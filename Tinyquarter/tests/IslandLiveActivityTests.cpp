/*
 * Tests when the live activity sends a state to its driver, what that state contains and which
 * requests it claims to cover. A test builds an activity, passes it to sync with a time of its
 * choosing and reads the states the recording driver received. By changing the driver's state or
 * its answer the test plays a dismissal, an end or a failure. Route identifiers come from a
 * counter, so a kept route and a new one can be told apart by number.
 */
#include "Tinyquarter/IslandPanel/IslandLiveActivity.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

// Records each request; the test sets the state it reports and whether requests succeed.
class RecordingDriver final : public IslandLiveDriver {
public:
    IslandLiveState currentState() const override { return state; }
    bool request(const IslandContentState& sent) override {
        requests.push_back(sent);
        return succeeds;
    }
    // With finishesOnEnd the driver stays in the finishing state until the test changes it, which
    // imitates an end that takes time to complete.
    void end() override {
        ++ends;
        if (finishesOnEnd) state = IslandLiveState::finishing;
    }

    IslandLiveState state = IslandLiveState::open;
    bool succeeds = true;
    bool finishesOnEnd = false;
    std::vector<IslandContentState> requests;
    int ends = 0;
};

class IslandLiveActivityTest : public ::testing::Test {
public:
    // Collects the reported sets in order, so a test can check how often the callback ran as well
    // as what it was given.
    IslandLiveActivityTest() {
        live.onCoverageChange = [this](const std::set<PendingRequestID>& covered) {
            coverage.push_back(covered);
        };
    }

    static PendingRequestID approval(const std::string& id) { return {ApprovalID{id}}; }
    // The first id gives the activity its identity, so the list must not be empty and the oldest
    // request goes first. The count and the set of request ids follow from the same list.
    static IslandActivity requests(std::vector<std::string> ids, IslandEvent event = IslandEvent::approval,
                                   SessionID session = {HarnessID{"codex"}, "s1"}) {
        IslandActivity activity{.id = {IslandActivity::ID::Request{approval(ids.front())}},
                                .session = session,
                                .event = event,
                                .count = static_cast<int>(ids.size()),
                                .characters = {{SpriteVariantID{"a"}, std::nullopt}},
                                .requestedAt = Date{10},
                                .agentCount = 1};
        for (const std::string& id : ids) activity.requestIDs.insert(approval(id));
        return activity;
    }
    // Carries no request ids, so nothing is covered by it and its identity rests on the session
    // alone.
    static IslandActivity error() {
        return {.id = {IslandActivity::ID::Error{{HarnessID{"codex"}, "e"}}},
                .session = {HarnessID{"codex"}, "e"},
                .event = IslandEvent::error};
    }

    // The result tells whether the live activity stands for this one, and so whether the island
    // itself can stay away. The default time is the same for repeated calls, so no refresh comes
    // due unless a test passes another.
    bool sync(const IslandActivity& activity, double now = 100,
              const IslandLiveActivity::Pictures* pictures = nullptr) {
        return live.sync(activity, pictures, true, Date{now});
    }

    std::shared_ptr<RecordingDriver> driver = std::make_shared<RecordingDriver>();
    int uuids = 0;
    // Declared after the driver and the counter because it is built from the first and its
    // generator uses the second. The first route ends in uuid-1, the next in uuid-2.
    IslandLiveActivity live{driver, "org.glimagents.glimagents",
                            [this] { return "uuid-" + std::to_string(++uuids); }};
    std::vector<std::set<PendingRequestID>> coverage;
};

TEST_F(IslandLiveActivityTest, DisabledSendsNothingAndCoversNothing) {
    EXPECT_FALSE(live.sync(requests({"a1"}), nullptr, false, Date{100}));
    EXPECT_TRUE(driver->requests.empty());
    EXPECT_TRUE(coverage.empty());
}

TEST_F(IslandLiveActivityTest, TheSameActivitySendsOnceUntilTheRefreshIsDue) {
    EXPECT_TRUE(sync(requests({"a1"}), 100));
    // 479 s after the first state nothing is sent; at 580, a full 480 s after it, the refresh
    // below goes out.
    EXPECT_TRUE(sync(requests({"a1"}), 579));
    ASSERT_EQ(driver->requests.size(), 1u);
    const IslandContentState first = driver->requests[0];
    EXPECT_EQ(first.title, "Approval needed");
    EXPECT_EQ(first.symbol, "hand.raised.fill");
    EXPECT_EQ(first.url, "org.glimagents.glimagents://review/uuid-1");
    EXPECT_EQ(first.since, Date{10});
    EXPECT_EQ(first.agentCount, 1);
    EXPECT_EQ(first.updatedAt, Date{100});
    EXPECT_EQ(coverage, (std::vector<std::set<PendingRequestID>>{{approval("a1")}}));

    EXPECT_TRUE(sync(requests({"a1"}), 580));
    ASSERT_EQ(driver->requests.size(), 2u);
    IslandContentState refreshed = driver->requests[1];
    EXPECT_EQ(refreshed.updatedAt, Date{580});
    // With the date put back, the whole states can be compared, which proves that the refresh also
    // kept the route.
    refreshed.updatedAt = first.updatedAt;
    EXPECT_EQ(refreshed, first) << "only the date changes";
}

TEST_F(IslandLiveActivityTest, AGrowingCountKeepsTheRouteAndANewIdentifierGetsANewOne) {
    sync(requests({"a1", "a2"}));
    // The oldest request is still a1, so this is the same activity and keeps its route. The
    // changed count is sent at once, without waiting for the refresh.
    sync(requests({"a1", "a2", "a3"}));
    ASSERT_EQ(driver->requests.size(), 2u);
    EXPECT_EQ(driver->requests[1].count, 3);
    EXPECT_EQ(driver->requests[1].url, driver->requests[0].url);
    EXPECT_EQ(driver->requests[1].updatedAt, Date{100});

    // With a1 gone, a2 leads and the identity changes, so links made for the earlier route no
    // longer fit.
    sync(requests({"a2", "a3"}), 110);
    ASSERT_EQ(driver->requests.size(), 3u);
    EXPECT_EQ(driver->requests[2].url, "org.glimagents.glimagents://review/uuid-2");
}

TEST_F(IslandLiveActivityTest, PicturesAreAddedOneByOneWhileTheStateStaysSmall) {
    const auto picture = [](std::size_t size) {
        return std::optional(QByteArray(static_cast<int>(size), 'p'));
    };
    IslandActivity four = requests({"a1", "a2", "a3", "a4"});
    four.characters = {{SpriteVariantID{"1"}, std::nullopt},
                       {SpriteVariantID{"2"}, std::nullopt},
                       {SpriteVariantID{"3"}, std::nullopt},
                       {SpriteVariantID{"4"}, std::nullopt}};
    std::vector<std::string> asked;
    // The first callback draws a character and the second the badge for an event. Three characters
    // are asked for: one becomes the avatar and two become companions.
    IslandLiveActivity::Pictures small{[&](const AgentCharacter& character) {
                                           asked.push_back(character.variant.rawValue);
                                           return picture(100);
                                       },
                                       [&](IslandEvent) { return picture(10); }};
    sync(four, 100, &small);
    ASSERT_EQ(driver->requests.size(), 1u);
    EXPECT_TRUE(driver->requests[0].avatar);
    ASSERT_TRUE(driver->requests[0].companions);
    EXPECT_EQ(driver->requests[0].companions->size(), 2u);
    EXPECT_EQ(asked, (std::vector<std::string>{"1", "2", "3"})) << "the fourth is never rendered";
    EXPECT_FALSE(driver->requests[0].bubble) << "no badge for more than one request";

    // A first picture that alone breaks the limit leaves none, though a later one would fit.
    bool first = true;
    // The first picture has 3000 bytes and the later ones 10. The flag is captured by reference,
    // so it has to outlive the sync below.
    IslandLiveActivity::Pictures large{[&](const AgentCharacter&) {
                                           const std::size_t size = first ? 3000 : 10;
                                           first = false;
                                           return picture(size);
                                       },
                                       {}};
    sync(requests({"b1", "b2"}), 100, &large);
    ASSERT_EQ(driver->requests.size(), 2u);
    EXPECT_FALSE(driver->requests[1].avatar);
    EXPECT_FALSE(driver->requests[1].companions);
    // The limit holds for the state as encoded, not for the bytes of the pictures alone.
    EXPECT_LE(encodedSize(driver->requests[1]), 3800u);
}

TEST_F(IslandLiveActivityTest, OneRequestCarriesItsKindsBadgeAndNothingElseDoes) {
    const struct {
        // The badge follows the event of a single request. Two requests or an error leave it
        // empty, even though the callback would return a picture for them.
        IslandActivity activity;
        std::optional<std::string> bubble;
    } cases[] = {
        {requests({"a1"}), "badge-approval"},
        {requests({"q1"}, IslandEvent::input), "badge-input"},
        {requests({"a1", "a2"}), std::nullopt},
        {error(), std::nullopt},
    };
    IslandLiveActivity::Pictures pictures{
        {}, [](IslandEvent event) {
            return std::optional(QByteArray(event == IslandEvent::input ? "badge-input" : "badge-approval"));
        }};
    for (const auto& test : cases) {
        // Forgets the previous row first, so that each row starts afresh and sends exactly one
        // state. The list is cleared after that, because the driver outlives the rows.
        live.stop(false);
        driver->requests.clear();
        sync(test.activity, 100, &pictures);
        ASSERT_EQ(driver->requests.size(), 1u);
        EXPECT_EQ(driver->requests[0].bubble, test.bubble) << test.activity.title();
    }
}

TEST_F(IslandLiveActivityTest, ADismissalKeepsTheSameRequestsQuietUntilANewOneComes) {
    sync(requests({"a1", "a2"}));
    driver->state = IslandLiveState::dismissed;
    // Still true after the dismissal: the user has seen these requests, so the island must not
    // bring them back. The coverage shrinks to a2, the request still waiting.
    EXPECT_TRUE(sync(requests({"a2"})));
    EXPECT_EQ(driver->requests.size(), 1u) << "a subset brings nothing back";
    EXPECT_EQ(live.covered(), (std::set<PendingRequestID>{approval("a2")}));

    driver->state = IslandLiveState::open;
    // a3 was not part of what was dismissed, so the activity is sent again, and under a new route.
    EXPECT_TRUE(sync(requests({"a2", "a3"})));
    ASSERT_EQ(driver->requests.size(), 2u);
    EXPECT_EQ(driver->requests[1].url, "org.glimagents.glimagents://review/uuid-2");

    // An error dismissed stays dismissed while it is the same.
    sync(error());
    driver->state = IslandLiveState::dismissed;
    EXPECT_TRUE(sync(error()));
    EXPECT_EQ(driver->requests.size(), 3u);
    // Keeping the dismissal across a stop: the island is out of view for a moment.
    live.stop(true);
    driver->state = IslandLiveState::open;
    EXPECT_TRUE(sync(error()));
    EXPECT_EQ(driver->requests.size(), 3u);
}

TEST_F(IslandLiveActivityTest, AnEndedOrFailedActivityIsNotAskedForAgain) {
    sync(requests({"a1"}));
    driver->state = IslandLiveState::ended;
    // Unlike a dismissal, an end gives false and covers nothing, so the island can show the
    // requests itself. The added a2 does not help, because a1 still leads and the activity is the
    // same.
    EXPECT_FALSE(sync(requests({"a1", "a2"})));
    EXPECT_EQ(driver->requests.size(), 1u);
    EXPECT_TRUE(live.covered().empty());

    driver->state = IslandLiveState::open;
    driver->succeeds = false;
    // A new identity earns one attempt. When the driver refuses it, the failure is remembered, so
    // the next call gives false without asking again.
    EXPECT_FALSE(sync(requests({"b1"})));
    EXPECT_EQ(driver->requests.size(), 2u);
    EXPECT_FALSE(sync(requests({"b1"})));
    EXPECT_EQ(driver->requests.size(), 2u) << "the same activity is not requested again";

    // With an older activity still ending, the answer is true until the end completes.
    driver->succeeds = true;
    sync(requests({"c1"}));
    driver->succeeds = false;
    driver->finishesOnEnd = true;
    // The refused d1 replaces c1, whose end leaves the driver finishing. While that lasts the
    // answer is true, so the island does not appear beside a notification that is still on screen.
    EXPECT_TRUE(sync(requests({"d1"})));
    EXPECT_TRUE(sync(requests({"d1"})));
    driver->state = IslandLiveState::open;
    EXPECT_FALSE(sync(requests({"d1"})));
}

TEST_F(IslandLiveActivityTest, MatchesOnlyTheCurrentRouteOfTheSameActivity) {
    sync(requests({"a1"}));
    const std::string first = driver->requests[0].url;
    EXPECT_TRUE(live.matches(first, requests({"a1"})));
    // The route is current and the request id the same, but the session differs, so the link must
    // not open it.
    EXPECT_FALSE(live.matches(first, requests({"a1"}, IslandEvent::approval, {HarnessID{"codex"}, "other"})));
    sync(requests({"b1"}));
    EXPECT_FALSE(live.matches(first, requests({"b1"}))) << "an earlier activity's route";
    const std::string second = driver->requests[1].url;
    EXPECT_TRUE(live.matches(second, requests({"b1"})));
    // Even the current route stops matching once the notification is on its way out.
    driver->state = IslandLiveState::finishing;
    EXPECT_FALSE(live.matches(second, requests({"b1"})));
}

TEST_F(IslandLiveActivityTest, StoppingEndsItAndClearsTheCoverage) {
    sync(requests({"a1"}));
    live.stop(false);
    EXPECT_EQ(driver->ends, 1);
    EXPECT_TRUE(live.covered().empty());
    // The second stop finds nothing running and must not reach the driver again.
    live.stop(false);
    EXPECT_EQ(driver->ends, 1) << "nothing to end";
    // The same request at the same time would normally be held back until the refresh; the stop
    // has cleared that memory, so it is sent.
    sync(requests({"a1"}));
    EXPECT_EQ(driver->requests.size(), 2u) << "sent afresh after a stop";
}

}  // namespace
}  // namespace glim::app
