/*
 * Checks how an office scene places watchers for watched sessions, remembers their posts and has a
 * letter carried to its owner. The tests mostly follow one order: build a snapshot, pass it to
 * apply, then hand the same snapshot to applyWatch and read back posts and named nodes. Posts use
 * layout coordinates with y growing downwards, while nodes use scene coordinates with y growing
 * upwards, hence the repeated 288 - y.
 */
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "SceneFixture.hpp"

#include <gmock/gmock.h>

namespace glim::scene {
namespace {

using namespace fixtures;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

const SessionID a = session("codex", "a");
const SessionID b = session("codex", "b");
const SpriteVariantID watcher{"claude"};

class OfficeWatchTest : public OfficeSceneTest {
protected:
    // The base SetUp comes first because the next line needs the scene. With Movement::cut, the
    // tests can check final positions straight after apply, without running time; a test that
    // needs walking switches it on itself.
    void SetUp() override {
        OfficeSceneTest::SetUp();
        scene->setMovement(Movement::cut);
    }
};

TEST_F(OfficeWatchTest, WatcherStandsBesideTheDeskOrSmallOverTheCouch) {
    const auto snap = snapshot({agent(a, working()), agent(b, idle())});
    scene->apply(snap, baseDate);
    scene->applyWatch({{a, watcher}, {b, watcher}}, snap, false);
    ASSERT_EQ(scene->watchPosts().size(), 2U);
    // The working session has a desk, so its post is no marker; the idle one on the next line is a
    // marker at its idle place.
    EXPECT_EQ(scene->watchPosts()[0], (WatchPost{a, a, watcher, {48, 149}, false, RouteLocation::desk(0)}));
    EXPECT_EQ(scene->watchPosts()[1], (WatchPost{b, b, watcher, {239, 140}, true, RouteLocation::idle(0)}));
    const auto beside = node("watcher/" + a.description());
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->position(), (sg::Point{48, 288 - 149}));
    // The depth is the layout y plus 0.15, so 149 gives 149.15.
    EXPECT_EQ(beside->zPosition(), 149.15);
    const auto small = node("watcher/" + b.description());
    ASSERT_TRUE(small);
    EXPECT_EQ(small->xScale(), 0.45);
    // A marker is drawn away from its post: 8 to the right (239 + 8 = 247) and 24 up (288 - 140 +
    // 24 = 172).
    EXPECT_EQ(small->position(), (sg::Point{247, 288 - 140 + 24}));
    // Marker posts are left out of the targets, so the idle session does not appear although it is
    // watched.
    EXPECT_THAT(scene->watcherTargets(), ElementsAre(Pair(a, a)));
    // A point 4 above the watcher's own position, {48, 143}, resolves to the session it watches.
    EXPECT_EQ(scene->sessionAt({48, 288 - 149 + 4}), a);
}

TEST_F(OfficeWatchTest, WatchedSessionWithoutDeskStandsByItsWorkingSubAgent) {
    const auto child = session("codex", "child");
    const auto snap = snapshot({agent(a, idle()), childAgent(child, a, working())});
    scene->apply(snap, baseDate);
    scene->applyWatch({{a, watcher}}, snap, false);
    ASSERT_EQ(scene->watchPosts().size(), 1U);
    // The post belongs to the parent, but its focus is the working child, so the watcher stands
    // full size at the child's desk although the parent is idle.
    EXPECT_EQ(scene->watchPosts()[0].focus, child);
    EXPECT_FALSE(scene->watchPosts()[0].marker);
    EXPECT_THAT(scene->watcherTargets(), ElementsAre(Pair(a, child)));
}

TEST_F(OfficeWatchTest, AbsentSessionHasNoPostAndUnchangedPostsTouchNothing) {
    const auto snap = snapshot({agent(a, working())});
    scene->apply(snap, baseDate);
    // Session b is watched but not in the snapshot, which must give no post rather than a failure.
    scene->applyWatch({{b, watcher}}, snap, false);
    EXPECT_THAT(scene->watchPosts(), IsEmpty());
    scene->applyWatch({{a, watcher}}, snap, false);
    const auto first = node("watcher/" + a.description());
    scene->applyWatch({{a, watcher}}, snap, false);
    // node returns a shared pointer, so this compares identity: the second call must keep the very
    // same node, not build an equal one.
    EXPECT_EQ(node("watcher/" + a.description()), first);
}

TEST_F(OfficeWatchTest, RemembersTheNewestPostsOfSixtyFourSessions) {
    auto layout = OfficeLayout::standard();
    layout.deskSlots.clear();
    // One slot more than the limit of 64, spaced 4 apart from x = 10 to x = 266, gives each
    // working session a desk of its own.
    for (int index = 0; index < 65; ++index) {
        layout.deskSlots.push_back({{10.0 + 4 * index, 150}, "idle/north"});
    }
    scene = make(layout);
    scene->setMovement(Movement::cut);
    std::vector<Agent> agents;
    std::vector<SessionID> ids;
    for (int index = 0; index < 65; ++index) {
        ids.push_back(session("codex", "s" + std::to_string(100 + index)));
        agents.push_back(agent(ids.back(), working()));
    }
    const auto snap = snapshot(agents);
    scene->apply(snap, baseDate);
    for (const auto& id : ids) {
        // Each call watches a single session, so the remembered list has to build up across calls.
        scene->applyWatch({{id, watcher}}, snap, false);
    }
    ASSERT_EQ(scene->lastWatchPosts().size(), 64U);
    // The 65th post pushes out the oldest, ids[0], leaving ids[1] at the front and ids[64] at the
    // back.
    EXPECT_EQ(scene->lastWatchPosts().front().session, ids[1]);
    EXPECT_EQ(scene->lastWatchPosts().back().session, ids[64]);
    // Seen again, a session's post moves to the newest place instead of being kept twice.
    scene->applyWatch({{ids[1], watcher}}, snap, false);
    EXPECT_EQ(scene->lastWatchPosts().size(), 64U);
    EXPECT_EQ(scene->lastWatchPosts().back().session, ids[1]);
}

TEST_F(OfficeWatchTest, DeliveryWalksTheLetterToTheOwnerThenLeavesTheEnvelope) {
    // Deliveries need Movement::walk, so the cut set in SetUp is replaced before anything is
    // applied.
    scene->setMovement(Movement::walk);
    const auto snap = snapshot({agent(a, working())});
    scene->apply(snap, baseDate);
    scene->applyWatch({{a, watcher}}, snap, true);
    EXPECT_TRUE(node("watch-letter")) << "wanted and nothing under way";
    scene->applyWatch({{a, watcher}}, snap, false);
    EXPECT_FALSE(node("watch-letter"));
    scene->deliverWatchLetter(a, watcher);
    ASSERT_TRUE(scene->watchDeliveries().contains(a));
    // Holding the node here keeps it alive after it leaves the scene, so its missing parent can
    // still be checked at the end.
    const auto carrier = node("watch-delivery/" + a.description());
    ASSERT_TRUE(carrier);
    EXPECT_TRUE(carrier->childNamed("watch-carrying-letter"));
    EXPECT_EQ(scene->watchDeliveries().at(a)->destination, (LayoutPoint{64, 70}));
    EXPECT_TRUE(scene->hasActiveMotion());
    scene->deliverWatchLetter(a, watcher);
    EXPECT_EQ(scene->watchDeliveries().size(), 1U) << "a second delivery for the session is ignored";
    // The letter is wanted again during the walk; that wish stays hidden until the delivery ends,
    // then shows without another applyWatch.
    scene->applyWatch({{a, watcher}}, snap, true);
    EXPECT_FALSE(node("watch-letter")) << "not while the letter is carried";
    // The extra 0.1 s carries the run past the arrival, yet leaves the carrier in place long
    // enough to see its hands empty before the fade ends.
    run(scene->watchDeliveries().at(a)->remainingSeconds() + 0.1);
    EXPECT_THAT(scene->watchDeliveries(), IsEmpty());
    EXPECT_TRUE(node("watch-letter"));
    EXPECT_FALSE(carrier->childNamed("watch-carrying-letter"));
    EXPECT_TRUE(scene->watchEnvelopeContains({64 + 8, 288 - 45 + 24 + 2}));
    run(0.5);
    EXPECT_FALSE(carrier->parent()) << "faded out";
}

TEST_F(OfficeWatchTest, NoDeliveryUnlessWalking) {
    const auto snap = snapshot({agent(a, working())});
    scene->apply(snap, baseDate);
    scene->applyWatch({{a, watcher}}, snap, false);
    // A post exists here, so the cut movement alone is what stops the delivery.
    scene->deliverWatchLetter(a, watcher);
    EXPECT_THAT(scene->watchDeliveries(), IsEmpty());
    scene->setMovement(Movement::walk);
    scene->deliverWatchLetter(b, watcher);
    EXPECT_THAT(scene->watchDeliveries(), IsEmpty()) << "no post remembered";
}

}  // namespace
}  // namespace glim::scene
