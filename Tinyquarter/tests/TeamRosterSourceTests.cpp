/*
 * Checks when TeamRosterSource asks its provider for a subagent tree, what it keeps, and when a
 * roster is built anew. A load either starts a fetch or reports false at once; a started fetch
 * stays open until the test answers the recorded reply, and roster then combines the cached tree
 * with the given snapshot. Time moves only through the manual clock, so spacing and age are exact.
 */
#include "GlimSystem/Time/ManualClock.hpp"
#include "Tinyquarter/Team/TeamRosterSource.hpp"
#include "Tinyquarter/tests/TeamFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace glim::app {
namespace {

using namespace teamfx;
using namespace std::chrono_literals;

// Remembers every fetch and answers only when the test says so.
struct RecordingProvider {
    // Holding the reply is what keeps a fetch in flight: for the source it runs until this
    // callback is called.
    struct Call {
        SessionID root;
        TeamRosterSource::TreeReply reply;
    };
    std::vector<Call> calls;

    TeamRosterSource::Provider provider() {
        // Captures this, so the recorder must stay where it is and outlive every fetch made
        // through the closure.
        return [this](const SessionID& root, TeamRosterSource::TreeReply reply) {
            calls.push_back({root, std::move(reply)});
        };
    }
    void answer(std::size_t index, std::optional<SubagentTree> tree) {
        // An answered call stays in the list, so the index of a later one does not shift. at()
        // throws on a wrong index instead of reading past the end.
        calls.at(index).reply(std::move(tree));
    }
};

// The clock stands before the source because members are initialised in declaration order and the
// source is built from it. Each test gets a fresh fixture, and so an empty cache.
struct TeamRosterSourceTest : testing::Test {
    ManualClock clock{fx::baseDate};
    TeamRosterSource source{clock};
    RecordingProvider fetches;

    TeamRosterSourceTest() { source.setProvider(fetches.provider()); }

    // Loads and answers at once; returns what the load reported, or none while it waits.
    std::optional<bool> loadNow(const std::string& session, const Snapshot& snapshot,
                                std::optional<SubagentTree> answer) {
        std::optional<bool> changed;
        // A grown list is the sign that load started a fetch. When the source holds back, there is
        // no call at this index and answering would throw; the result then comes from load itself.
        const std::size_t before = fetches.calls.size();
        source.load(sid(session), snapshot, clock.now(), [&](bool c) { changed = c; });
        if (fetches.calls.size() > before) fetches.answer(before, std::move(answer));
        return changed;
    }
};

const Snapshot empty = fx::snapshot({});

TEST_F(TeamRosterSourceTest, BuildsOncePerSnapshotAndAgainAfterAChange) {
    const Snapshot first = fx::snapshot({live("lead", fx::working()), live("kid", fx::working(), "lead")});
    const auto built = source.roster(sid("lead"), first);
    ASSERT_TRUE(built);
    // A separate object with the same content, so reuse has to rest on comparing snapshots and not
    // on their address.
    const Snapshot equal = fx::snapshot({live("lead", fx::working()), live("kid", fx::working(), "lead")});
    EXPECT_EQ(source.roster(sid("lead"), equal), built) << "an equal snapshot reuses the roster";
    EXPECT_EQ(source.roster(sid("kid"), equal), built) << "a member finds its lead's roster";

    const Snapshot other = fx::snapshot({live("lead", fx::idle()), live("kid", fx::working(), "lead")});
    const auto rebuilt = source.roster(sid("lead"), other);
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, built);
    EXPECT_EQ(rebuilt->standing, TeamMember::Standing::idle);

    // The snapshot stays the same here. Only the tree is new, and that alone must discard the
    // built roster, or scout would not appear.
    EXPECT_EQ(loadNow("lead", other, tree("lead", {record("scout", "lead")})), true);
    const auto afterLoad = source.roster(sid("lead"), other);
    EXPECT_NE(afterLoad, rebuilt);
    EXPECT_NE(afterLoad->find(sid("scout")), nullptr);
}

TEST_F(TeamRosterSourceTest, ASubagentTwoLevelsDownFindsItsLead) {
    // The snapshot is empty, so the way from grandchild over child to lead can come only from the
    // cached tree.
    ASSERT_EQ(loadNow("lead", empty, tree("lead", {record("child", "lead"), record("grandchild", "child")})),
              true);
    EXPECT_EQ(source.teamRoot(sid("grandchild"), empty), sid("lead"));
    const auto fromTree = source.roster(sid("grandchild"), empty);
    ASSERT_TRUE(fromTree);
    EXPECT_EQ(fromTree->id, sid("lead"));

    // A second source without a provider or a tree. Here the way up goes through the parents of
    // live sessions: low, mid, boss.
    TeamRosterSource bare{clock};
    const Snapshot liveOnly = fx::snapshot(
        {live("boss", fx::working()), live("mid", fx::working(), "boss"), live("low", fx::working(), "mid")});
    EXPECT_EQ(bare.teamRoot(sid("low"), liveOnly), sid("boss"));
    const auto fromLive = bare.roster(sid("low"), liveOnly);
    ASSERT_TRUE(fromLive);
    EXPECT_EQ(fromLive->id, sid("boss"));
    EXPECT_EQ(fromLive->find(sid("low"))->name, "low");

    const Snapshot goneLead =
        fx::snapshot({live("mid", fx::working(), "gone"), live("low", fx::working(), "mid")});
    EXPECT_EQ(bare.teamRoot(sid("low"), goneLead), sid("gone")) << "a parent that is not live is the root";
    const Snapshot loop = fx::snapshot({live("p", fx::working(), "q"), live("q", fx::working(), "p")});
    // The climb stops before it would repeat a session: from p it reaches q, whose parent is p
    // again, so q is the root.
    EXPECT_EQ(bare.teamRoot(sid("p"), loop), sid("q"));
    // A session nobody knows is its own root, but with no subagents it has no roster.
    EXPECT_EQ(bare.teamRoot(sid("stranger"), loop), sid("stranger"));
    EXPECT_FALSE(bare.roster(sid("stranger"), loop));
}

TEST_F(TeamRosterSourceTest, FetchesAreFiveSecondsApartAndNeverOverlap) {
    std::optional<bool> first;
    // Left unanswered so that the next load meets a fetch in flight.
    source.load(sid("lead"), empty, clock.now(), [&](bool c) { first = c; });
    ASSERT_EQ(fetches.calls.size(), 1u);
    EXPECT_TRUE(source.isLoading(sid("lead")));

    std::optional<bool> overlapping;
    source.load(sid("lead"), empty, clock.now(), [&](bool c) { overlapping = c; });
    // The second caller is told false at once and is not queued for the running fetch's answer.
    EXPECT_EQ(overlapping, false);
    EXPECT_EQ(fetches.calls.size(), 1u) << "no second fetch while one runs";

    // Puts two seconds between start and finish, so the checks below can tell from which of them
    // the spacing counts.
    clock.advance(2s);
    fetches.answer(0, std::nullopt);
    EXPECT_EQ(first, false) << "no tree where none was cached";
    EXPECT_TRUE(source.hasLoadTime(sid("lead"))) << "an empty fetch holds off the next one too";

    // That is 6.9 s after the start but 4.9 s after the finish. Counting from the start would
    // already allow a fetch. The next 100 ms reach exactly 5 s, which is enough.
    clock.advance(4900ms);
    EXPECT_EQ(loadNow("lead", empty, std::nullopt), false);
    EXPECT_EQ(fetches.calls.size(), 1u) << "4.9 s after the fetch finished";
    clock.advance(100ms);
    source.load(sid("lead"), empty, clock.now(), [](bool) {});
    EXPECT_EQ(fetches.calls.size(), 2u) << "5 s after the fetch finished, not after it started";

    std::optional<bool> other;
    // The lead's second fetch is still open here, so both the spacing and the ban on overlapping
    // hold per root.
    source.load(sid("other"), empty, clock.now(), [&](bool c) { other = c; });
    EXPECT_EQ(fetches.calls.size(), 3u) << "another team fetches beside it";
}

// A subagent that has just ended is shown as its harness tells the end, not as it last stood: the
// snapshot without it fetches the tree at once, however recent the last fetch.
TEST_F(TeamRosterSourceTest, ASessionThatEndedFetchesTheTreeAtOnceAndTheEndedLeadKeepsItsTitle) {
    const Snapshot running =
        fx::snapshot({live("lead", fx::working()), live("scout", fx::working(), "lead")});
    // The record has no ending yet, since scout still runs. This tree is outdated as soon as scout
    // leaves the snapshot.
    ASSERT_EQ(loadNow("lead", running, tree("lead", {record("scout", "lead", std::nullopt)})), true);
    clock.advance(1s);
    EXPECT_EQ(loadNow("lead", running, std::nullopt), false) << "nothing ended: the spacing holds";
    EXPECT_EQ(fetches.calls.size(), 1u);

    SubagentTree finished = tree("lead", {record("scout", "lead")});
    finished.subagents.front().finalReply = "Found three callers.";
    finished.rootTitle = "Map the callers";
    const Snapshot scoutGone = fx::snapshot({live("lead", fx::working())});
    // Only one second after the last fetch, yet it goes through because scout was in the previous
    // snapshot and is missing from this one.
    EXPECT_EQ(loadNow("lead", scoutGone, finished), true);
    ASSERT_EQ(fetches.calls.size(), 2u);
    const auto roster = source.roster(sid("lead"), scoutGone);
    ASSERT_TRUE(roster);
    const TeamMember* scout = roster->find(sid("scout"));
    ASSERT_NE(scout, nullptr);
    EXPECT_EQ(scout->standing, TeamMember::Standing::done);
    EXPECT_EQ(scout->finalReply, "Found three callers.");
    EXPECT_EQ(roster->name, "lead") << "a live lead keeps its own name";

    clock.advance(1s);
    EXPECT_EQ(loadNow("lead", scoutGone, finished), false) << "the end was fetched once";
    EXPECT_EQ(fetches.calls.size(), 2u);
    const Snapshot leadGone = fx::snapshot({});
    // The lead's own end also triggers a fetch, as the count of 3 shows. The result is still false
    // because the tree that came back equals the cached one.
    EXPECT_EQ(loadNow("lead", leadGone, finished), false);
    EXPECT_EQ(fetches.calls.size(), 3u);
    // With no live session left, scout's way to its lead comes from the cached tree.
    const auto ended = source.roster(sid("scout"), leadGone);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->name, "Map the callers") << "the ended lead by its title, not its id";
}

TEST_F(TeamRosterSourceTest, OnlyAChangedTreeReportsAChange) {
    const auto team = tree("lead", {record("scout", "lead")});
    ASSERT_EQ(loadNow("lead", empty, team), true);
    const auto cached = source.roster(sid("lead"), empty);
    ASSERT_TRUE(cached);

    // The spacing must have passed, or the false below would come from a load that fetched nothing
    // and would say nothing about equal trees.
    clock.advance(5s);
    EXPECT_EQ(loadNow("lead", empty, team), false);
    EXPECT_EQ(source.roster(sid("lead"), empty), cached) << "the same tree keeps the rosters";

    clock.advance(5s);
    // An answer without a tree removes the cached one, and losing it counts as a change. With no
    // live agents either, the roster is gone too.
    EXPECT_EQ(loadNow("lead", empty, std::nullopt), true);
    EXPECT_FALSE(source.hasTree(sid("lead")));
    EXPECT_FALSE(source.roster(sid("lead"), empty));

    clock.advance(5s);
    // The answer to a question about "lead" names another root. It is filed under that root, so
    // "lead" itself stays without a tree.
    auto moved = tree("elsewhere", {record("scout", "elsewhere")});
    EXPECT_EQ(loadNow("lead", empty, moved), true);
    EXPECT_FALSE(source.hasTree(sid("lead")));
    EXPECT_TRUE(source.hasTree(sid("elsewhere"))) << "a tree is kept under its own root";
}

TEST_F(TeamRosterSourceTest, TheThirtyThirdRootEvictsTheOldest) {
    // Fills the cache to its limit of 32. The second between loads gives each root an age of its
    // own, with root0 the oldest.
    for (int i = 0; i < 32; ++i) {
        const std::string root = "root" + std::to_string(i);
        ASSERT_EQ(loadNow(root, empty, tree(root, {record("kid" + std::to_string(i), root)})), true);
        clock.advance(1s);
    }
    ASSERT_TRUE(source.roster(sid("root0"), empty));
    EXPECT_EQ(source.treeCount(), 32u);

    // root1 starts fetching and stays in flight; root0 then root1 are the oldest.
    clock.advance(10s);
    source.load(sid("root1"), empty, clock.now(), [](bool) {});
    // Later loads add more calls, so the index of root1's open fetch is noted now for the answer
    // further down.
    const std::size_t inFlight = fetches.calls.size() - 1;
    EXPECT_EQ(loadNow("new", empty, tree("new", {record("fresh", "new")})), true);
    EXPECT_FALSE(source.hasTree(sid("root0")));
    // The load time must go with the tree, or a root that was evicted would still hold off its
    // next fetch.
    EXPECT_FALSE(source.hasLoadTime(sid("root0")));
    EXPECT_FALSE(source.roster(sid("kid0"), empty) && source.roster(sid("kid0"), empty)->id == sid("root0"));
    EXPECT_TRUE(source.hasTree(sid("new")));

    // With root1 in flight, the next oldest root2 goes.
    EXPECT_EQ(loadNow("newer", empty, tree("newer", {record("fresher", "newer")})), true);
    EXPECT_TRUE(source.hasTree(sid("root1"))) << "a root being fetched stays";
    EXPECT_FALSE(source.hasTree(sid("root2")));
    // The answer replaces root1's tree, so the count stays at 32, and it renews root1's age. That
    // leaves root3 as the oldest for the next load.
    fetches.answer(inFlight, tree("root1", {record("kid1", "root1")}));
    EXPECT_TRUE(source.hasTree(sid("root1")));
    EXPECT_EQ(source.treeCount(), 32u);
    EXPECT_EQ(loadNow("newest", empty, tree("newest", {record("freshest", "newest")})), true);
    EXPECT_TRUE(source.hasTree(sid("root1"))) << "fetched again, it is no longer the oldest";
    EXPECT_FALSE(source.hasTree(sid("root3")));
    EXPECT_TRUE(source.hasTree(sid("newest"))) << "the root just fetched stays";
    EXPECT_EQ(source.treeCount(), 32u);
}

TEST_F(TeamRosterSourceTest, WithoutAProviderOnlyLiveSubagentsCount) {
    // The fixture's own source has a provider, so this case needs one that was never given any.
    TeamRosterSource bare{clock};
    EXPECT_FALSE(bare.hasProvider());
    std::optional<bool> changed;
    bare.load(sid("lead"), empty, clock.now(), [&](bool c) { changed = c; });
    // With nobody to ask, the callback must still run, and at once; a caller waiting for it would
    // otherwise wait forever.
    EXPECT_EQ(changed, false);
    const Snapshot team = fx::snapshot({live("lead", fx::working()), live("kid", fx::idle(), "lead")});
    const auto roster = bare.roster(sid("lead"), team);
    ASSERT_TRUE(roster);
    EXPECT_EQ(childNames(*roster), std::vector<std::string>{"kid"});
}

// Uses no fixture, because a fixture's source would live until the test ends. Here the inner block
// destroys the source while its fetch is open.
TEST(TeamRosterSourceLifetime, AnAnswerAfterTheSourceIsGoneIsDropped) {
    ManualClock clock{fx::baseDate};
    RecordingProvider fetches;
    bool reported = false;
    {
        TeamRosterSource source{clock};
        source.setProvider(fetches.provider());
        source.load(sid("lead"), fx::snapshot({}), clock.now(), [&](bool) { reported = true; });
    }
    ASSERT_EQ(fetches.calls.size(), 1u);
    // The recorder outlives the source and still holds the reply. Calling it now must neither
    // touch the destroyed source nor run the load's callback.
    fetches.answer(0, tree("lead", {record("kid", "lead")}));
    EXPECT_FALSE(reported);
}

}  // namespace
}  // namespace glim::app
