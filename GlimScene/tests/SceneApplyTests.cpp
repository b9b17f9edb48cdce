/*
 * Drives the office through apply with small snapshots and checks what stands where, what moves
 * and what is left alone. The first apply puts characters straight in place, so tests that need a
 * walk apply an earlier snapshot, often an empty one, and then the one with the change. They step
 * the scene clock with update or run and read back nodes, actions and activeWalks. Nodes are found
 * by name, and a walk fetched before an update shows its later progress.
 */
#include "GlimScene/Placement/CharacterLook.hpp"
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "SceneFixture.hpp"

#include <gmock/gmock.h>

namespace glim::scene {
namespace {

using namespace fixtures;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const SessionID a = session("codex", "a");
const SessionID b = session("codex", "b");
const SessionID c = session("codex", "c");

class OfficeApplyTest : public OfficeSceneTest {
protected:
    // Null both when no node has the name and when the node is not a sprite, so tests use it to
    // check absence as well as to reach the character.
    std::shared_ptr<sg::SpriteNode> body(const SessionID& id) const {
        return std::dynamic_pointer_cast<sg::SpriteNode>(node("agent/" + id.description()));
    }
    std::shared_ptr<sg::SpriteNode> badge(const SessionID& id) const {
        return std::dynamic_pointer_cast<sg::SpriteNode>(node("badge/" + id.description()));
    }
    // Layout y counts down from the top of a room 288 high, scene y counts up from the bottom:
    // layout (239, 140) is scene (239, 148).
    sg::Point scenePoint(LayoutPoint point) const { return {point.x, 288 - point.y}; }
    LayoutPoint desk(int index) const {
        return OfficeLayout::standard().deskSlots[static_cast<std::size_t>(index)].position;
    }
};

TEST_F(OfficeApplyTest, FirstApplyDrawsEveryoneInPlace) {
    scene->apply(snapshot({agent(a, working(), 1), agent(b, idle())}), baseDate);
    EXPECT_THAT(scene->activeWalks(), IsEmpty());
    const auto worker = body(a);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->position(), scenePoint(desk(0)));
    // Depth is the layout's y, not the scene's, so it grows toward the bottom of the room.
    EXPECT_EQ(worker->zPosition(), desk(0).y);
    EXPECT_EQ(worker->anchorPoint(), (sg::Point{0.5, 0}));
    EXPECT_TRUE(worker->action("motion/bounce")) << "the typing bob";
    const auto idler = body(b);
    ASSERT_TRUE(idler);
    EXPECT_EQ(idler->position(), scenePoint({239, 140}));
    EXPECT_TRUE(idler->action("motion/texture")) << "the idle loop";
    EXPECT_TRUE(scene->hasActiveMotion());
    ASSERT_TRUE(scene->lastPresentation());
    EXPECT_EQ(scene->lastPresentation()->placements.size(), 2U);
}

TEST_F(OfficeApplyTest, LaterArrivalWalksInFromTheEntryAndArrivesWhenItsTimeIsUp) {
    scene->apply(snapshot({agent(a, working(), 1)}), baseDate);
    scene->apply(snapshot({agent(a, working(), 1), agent(b, working(), 2)}), baseDate);
    ASSERT_TRUE(scene->activeWalks().contains(b));
    const auto walk = scene->activeWalks().at(b);
    const auto& layout = scene->layout();
    EXPECT_EQ(walk->steps,
              motion::walkSteps(layout.route(RouteLocation::entry(), RouteLocation::desk(1)), {168, 296}));
    // No time has passed since the apply, so the newcomer still stands at the entry point its
    // steps were counted from.
    EXPECT_EQ(body(b)->position(), scenePoint({168, 296}));
    const double duration = walk->remainingSeconds();
    // Stops a millionth of a second short of the end. The last step already counts in progress,
    // because a step counts from its start, yet the walk stays active until its whole time is up.
    // The next update of 2e-6 crosses the end.
    scene->update(duration - 1e-6);
    EXPECT_TRUE(scene->activeWalks().contains(b));
    EXPECT_EQ(walk->progress, static_cast<int>(walk->steps.size()));
    scene->update(2e-6);
    EXPECT_FALSE(scene->activeWalks().contains(b));
    EXPECT_EQ(body(b)->position(), scenePoint(desk(1)));
    EXPECT_EQ(body(b)->zPosition(), desk(1).y);
    EXPECT_TRUE(body(b)->action("motion/bounce"));
}

TEST_F(OfficeApplyTest, ArrivalsTableAndOverflowZonesAreWalkedInFrom) {
    scene->apply(snapshot({}), baseDate);
    // The table names a place to come from for a session that was not drawn before; here it
    // replaces the entry as the walk's origin.
    scene->applyWithArrivals(snapshot({agent(a, working())}), baseDate, {{a, RouteLocation::idle(7)}});
    ASSERT_TRUE(scene->activeWalks().contains(a));
    EXPECT_EQ(scene->activeWalks().at(a)->origin,
              (std::variant<RouteLocation, OwnerPlace>(RouteLocation::idle(7))));

    auto layout = OfficeLayout::standard();
    // With a single desk the second worker has no seat and is sent to the workspace overflow
    // point.
    layout.deskSlots.resize(1);
    scene = make(layout);
    // A scene from make starts paused, and this one replaces the scene that SetUp had already set
    // running.
    scene->setPaused(false);
    scene->apply(snapshot({agent(a, working(), 1)}), baseDate);
    scene->apply(snapshot({agent(a, working(), 1), agent(b, working(), 2)}), baseDate);
    ASSERT_TRUE(scene->activeWalks().contains(b));
    EXPECT_EQ(scene->activeWalks().at(b)->destination, OfficeLayout::workspaceOverflowPoint);
    EXPECT_TRUE(node("overflow/workspace"));
    // The spare second makes sure b stands at the overflow point, so that the next apply starts a
    // new walk and does not re-aim the old one.
    run(scene->activeWalks().at(b)->remainingSeconds() + 1);
    EXPECT_FALSE(scene->activeWalks().contains(b));
    // a leaves its desk: b comes in from the overflow point, not from the entry.
    scene->apply(snapshot({agent(a, idle(), 1), agent(b, working(), 2)}), baseDate);
    ASSERT_TRUE(scene->activeWalks().contains(b));
    EXPECT_EQ(scene->activeWalks().at(b)->origin,
              (std::variant<RouteLocation, OwnerPlace>(RouteLocation::overflow(OverflowZone::workspace))));
}

TEST_F(OfficeApplyTest, ReAimedWalkerTurnsWhereTheNewWayParts) {
    const auto& layout = scene->layout();
    const auto walk = walks::makeWalk(layout, RouteLocation::entry(), RouteLocation::desk(0), desk(0));
    ASSERT_TRUE(walk);
    // Progress is set by hand, so the test needs no scene clock: the walker is 200 steps from the
    // entry.
    walk->progress = 200;
    const auto reaimed = walks::retargetWalk(layout, *walk, RouteLocation::desk(1), desk(1));
    ASSERT_TRUE(reaimed);
    // The figures fit a way of 241 steps from the entry to desk 1. Turning back would cost 200 +
    // 241 = 441 steps; as all 200 steps walked so far lie on the new way too, 241 − 200 = 41
    // remain.
    EXPECT_EQ(reaimed->steps.size(), 41U) << "not 441 back through the entry";
    EXPECT_EQ(reaimed->steps.back().position, desk(1));
    // The new walk begins where the old one stands and counts its own steps from zero, so the
    // character does not jump when its goal changes.
    EXPECT_EQ(reaimed->start, walk->position());
    EXPECT_EQ(reaimed->progress, 0);
}

TEST_F(OfficeApplyTest, WalkerWhosePlacementMovesIsReAimedFromWhereItStands) {
    scene->apply(snapshot({}), baseDate);
    scene->apply(snapshot({agent(a, working())}), baseDate);
    const auto walk = scene->activeWalks().at(a);
    // A step counts from its start, so just under 100 step times gives a progress of 100. The 1e-9
    // keeps the clock off the boundary, where the next step could already count.
    scene->update(100 * motion::walkStepDuration - 1e-9);
    ASSERT_EQ(walk->progress, 100);
    // Taken before the next apply, which puts a new walk in place of this one.
    const auto standing = walk->position();
    scene->apply(snapshot({agent(a, working())}, {approval(a, "r1", 1)}), baseDate);
    ASSERT_TRUE(scene->activeWalks().contains(a));
    const auto& reaimed = scene->activeWalks().at(a);
    // The place in front of the owner for the one waiting request. The session's own state is
    // unchanged; the approval alone moves it there.
    EXPECT_EQ(reaimed->destination, (LayoutPoint{90, 52}));
    EXPECT_EQ(reaimed->start, standing);
    EXPECT_EQ(body(a)->position(), scenePoint(standing));
}

TEST_F(OfficeApplyTest, WalkReAimedBackToItsOriginRetracesItsTrail) {
    const auto first =
        walks::makeWalk(scene->layout(), RouteLocation::desk(0), RouteLocation::idle(3), {232, 208});
    ASSERT_TRUE(first);
    // Fifty steps out from the desk, so fifty steps lead back along the same trail, without
    // planning a route from the present spot.
    first->progress = 50;
    const auto back = walks::retargetWalk(scene->layout(), *first, RouteLocation::desk(0), desk(0));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->steps.size(), 50U);
    EXPECT_EQ(back->steps.back().position, desk(0));
    // The trail still begins at the desk where the first walk set out, so a further change of goal
    // can again follow the steps taken.
    EXPECT_EQ(back->trail.front(), desk(0));
}

TEST_F(OfficeApplyTest, TourHurriesAWalkButNeverSlowsIt) {
    scene->apply(snapshot({}), baseDate);
    scene->apply(snapshot({agent(a, working())}), baseDate);
    // A plain pointer to an action the body owns. It is last read before the update that ends the
    // walk.
    auto* walk = body(a)->action("motion/walk");
    ASSERT_TRUE(walk);
    const double duration = walk->duration();
    // Zero seconds sets no pace and leaves the walk at its normal speed.
    scene->playTourMotion(a, 0);
    EXPECT_EQ(walk->speed(), 1);
    scene->playTourMotion(a, duration * 2);
    EXPECT_EQ(walk->speed(), 1) << "a walk that ends sooner keeps its pace";
    scene->playTourMotion(a, 1);
    // The speed is the walk's full duration divided by the seconds allowed, and it never drops
    // below 1. With one second allowed the speed equals the duration; with twice the duration it
    // would be one half, so it stayed at 1 above.
    EXPECT_DOUBLE_EQ(walk->speed(), duration);
    scene->update(1 + 1e-6);
    EXPECT_FALSE(scene->activeWalks().contains(a));
    EXPECT_EQ(body(a)->position(), scenePoint(desk(0)));
    // b is not in the office, and asking for its motion has to pass without effect.
    scene->playTourMotion(b, 1);
}

TEST_F(OfficeApplyTest, SessionsThatLeaveTheSnapshotVanishAtOnce) {
    scene->apply(snapshot({agent(a, working()), agent(b, working())}), baseDate);
    scene->apply(snapshot({agent(a, working())}), baseDate);
    // There is no walk to the exit: the node is gone after the apply itself, before any update.
    EXPECT_FALSE(body(b));
    EXPECT_TRUE(body(a));
}

TEST_F(OfficeApplyTest, VisitorLeavingTheAudienceWalksBackToItsDeskAndVanishes) {
    std::vector<SessionID> arrivals;
    scene->setOnAudienceArrival([&](const SessionID& id) { arrivals.push_back(id); });
    scene->apply(snapshot({agent(a, working())}), baseDate);
    // The second apply is needed for the walk: had the approval been in the first snapshot, a
    // would have been drawn in front of the owner at once.
    scene->apply(snapshot({agent(a, working())}, {approval(a, "r1", 1)}), baseDate);
    ASSERT_TRUE(scene->activeWalks().contains(a));
    EXPECT_EQ(scene->activeWalks().at(a)->destination, (LayoutPoint{90, 52}));
    EXPECT_TRUE(scene->doorNode()->action("motion/door")) << "the way to the owner passes the door";
    // The badge node exists during the walk but stays hidden, and the arrival is reported at its
    // end, not at its start.
    EXPECT_TRUE(badge(a)->isHidden());
    EXPECT_THAT(arrivals, IsEmpty());
    EXPECT_EQ(scene->ownerNode()->name(), "owner");
    // run rounds to whole frames and may stop up to half a frame short of the time asked for; the
    // extra 0.1 s, six frames, carries the walk past its end.
    run(scene->activeWalks().at(a)->remainingSeconds() + 0.1);
    EXPECT_THAT(arrivals, ElementsAre(a));
    EXPECT_FALSE(badge(a)->isHidden());
    // Answered, and now idle: it walks back to its desk first, then goes to the lounge.
    scene->apply(snapshot({agent(a, working())}), baseDate);
    ASSERT_TRUE(scene->activeWalks().contains(a));
    EXPECT_EQ(scene->activeWalks().at(a)->destination, desk(0));
}

TEST_F(OfficeApplyTest, JumpAndCut) {
    // The first apply places a at its desk whatever the movement, so the jump shows only at the
    // second one, when the state changes from working to idle.
    scene->setMovement(Movement::jump);
    scene->apply(snapshot({agent(a, working())}), baseDate);
    scene->apply(snapshot({agent(a, idle())}), baseDate);
    EXPECT_TRUE(body(a)->action("motion/jump"));
    EXPECT_THAT(scene->activeWalks(), IsEmpty());
    // Half a second is enough for the jump to land; the position is read only after that.
    run(0.5);
    EXPECT_EQ(body(a)->position(), scenePoint({239, 140}));

    std::vector<SessionID> arrivals;
    scene->setOnAudienceArrival([&](const SessionID& id) { arrivals.push_back(id); });
    scene->setMovement(Movement::cut);
    scene->apply(snapshot({agent(a, working())}, {approval(a, "r1", 1)}), baseDate);
    EXPECT_FALSE(body(a)->action("motion/jump"));
    EXPECT_THAT(scene->activeWalks(), IsEmpty());
    EXPECT_EQ(body(a)->position(), scenePoint({90, 52}));
    // A cut has no way to travel, so the arrival is reported from within apply, without an update
    // of the clock.
    EXPECT_THAT(arrivals, ElementsAre(a));
}

TEST_F(OfficeApplyTest, HeadBadgeEscalatesAfterTheRemainingSeconds) {
    scene->setMovement(Movement::cut);
    // The last number of an approval is how long it has waited at baseDate: r1 has 30 − 20 = 10 s
    // left before it turns insistent, r2 has 29 but is not at the head.
    const auto snap =
        snapshot({agent(a, working()), agent(b, working())}, {approval(a, "r1", 20), approval(b, "r2", 1)});
    scene->apply(snap, baseDate);
    ASSERT_TRUE(badge(a) && badge(b));
    const auto* escalation = badge(a)->action("motion/escalation");
    ASSERT_TRUE(escalation);
    EXPECT_NEAR(escalation->duration(), escalationSeconds - 20, 1e-9);
    EXPECT_FALSE(badge(b)->action("motion/escalation")) << "only the head request escalates";
    EXPECT_THAT(scene->lastPresentation()->insistentRequests, IsEmpty());
    // Re-applied once the head has waited its time, the presentation marks it insistent.
    scene->apply(snap, baseDate.advanced(10));
    // 20 s at baseDate plus the 10 s of the later date make exactly 30, and reaching the limit
    // already counts. The scene clock has not moved: the date passed to apply decides, so an equal
    // snapshot can still give a new presentation.
    EXPECT_EQ(scene->lastPresentation()->insistentRequests.size(), 1U);
    // Once the request is insistent there is nothing left to wait for, so no timer is set again.
    EXPECT_FALSE(badge(a)->action("motion/escalation"));
}

// Rising edges of the badge's bob over a window: a calm bob rises once per 1.36 s, an insistent
// one once per 0.6 s.
int risesOver(OfficeSceneTest& test, const std::shared_ptr<sg::SpriteNode>& sign, double seconds) {
    int rises = 0;
    double last = sign->position().y;
    // Steps the scene itself, so two calls in a row measure two windows that follow each other. A
    // window of 2.4 s is 144 frames.
    for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
        test.scene->update(1.0 / 60);
        // Counts frames in which the sign stands higher than in the frame before. This equals the
        // number of bobs only because the sign goes up in one jump; a climb spread over several
        // frames would count once for each.
        rises += sign->position().y > last;
        last = sign->position().y;
    }
    return rises;
}

TEST_F(OfficeApplyTest, CalmBobTurnsInsistentWhenTheWaitIsUp) {
    scene->setMovement(Movement::cut);
    scene->apply(snapshot({agent(a, working())}, {approval(a, "r1", 25)}), baseDate);
    const auto sign = badge(a);
    ASSERT_TRUE(sign);
    // The request has waited 25 s, so 5 s of calm remain and this window lies inside them. A calm
    // bob fits 2.4 / 1.36 = 1.8 times, so at most two rises can fall into it.
    EXPECT_LE(risesOver(*this, sign, 2.4), 2) << "calm";
    // 2.4 + 2.7 = 5.1 s, just past the 5 s that were left. No apply happens in between: the
    // escalation action alone changes the bob.
    run(2.7);
    EXPECT_FALSE(sign->action("motion/escalation"));
    // 2.4 / 0.6 = 4 rises, twice what the calm bob could reach.
    EXPECT_GE(risesOver(*this, sign, 2.4), 4) << "insistent";
}

TEST_F(OfficeApplyTest, UnchangedSnapshotRebuildsNothing) {
    const auto snap = snapshot({agent(a, working()), agent(b, idle())});
    scene->apply(snap, baseDate);
    const auto before = body(a);
    scene->apply(snap, baseDate);
    // Same node, not just an equal one: a rebuilt body would start its loops and its walk over.
    EXPECT_EQ(body(a), before);
    scene->setMovement(Movement::jump);
    scene->apply(snap, baseDate);
    ASSERT_TRUE(scene->lastPresentation());
    EXPECT_EQ(scene->lastPresentation()->movement, Movement::jump) << "a change of movement alone is applied";
    EXPECT_EQ(body(a), before) << "and leaves a seated character as it was";
}

// An apply that changes the office keeps the nodes of characters whose own plan stays the same:
// their loops and walks carry on instead of starting over, while a changed one is built anew.
TEST_F(OfficeApplyTest, KeptCharactersCarryOnAndChangedOnesAreRebuilt) {
    scene->apply(snapshot({agent(a, idle()), agent(b, working())}), baseDate);
    // Brings the idle loop well past its start, so carrying on and starting over are different
    // things.
    run(1.3);
    const auto idler = body(a);
    // Holding the old nodes keeps them alive, so a new node cannot get the same address and pass
    // for the old one in the comparisons below.
    const auto worker = body(b);
    ASSERT_TRUE(idler && worker);
    const auto* loop = idler->action("motion/texture");
    ASSERT_TRUE(loop);
    auto passing = agent(b, working());
    // Changes what b looks like without moving it: its desk and state stay the same, only its
    // opacity differs.
    passing.isPassthrough = true;
    scene->apply(snapshot({agent(a, idle()), passing}, {}, {}, OwnerStatus::off), baseDate);
    EXPECT_EQ(body(a), idler) << "the owner's status and another's look leave this one alone";
    EXPECT_EQ(body(a)->action("motion/texture"), loop) << "its loop runs on";
    ASSERT_TRUE(body(b));
    EXPECT_NE(body(b), worker) << "a change of its own opacity rebuilds it";
    EXPECT_EQ(body(b)->alpha(), officeOpacity(passing));
    // The replaced node has to leave the tree; otherwise b would be drawn twice and the count
    // would be 3.
    EXPECT_EQ(count("agent/"), 2) << "no node is left behind";
    const auto frame = body(a)->frameInScene();
    // A kept node must stay registered for hit tests, even though this apply built nothing for it.
    EXPECT_EQ(scene->sessionAt({frame.midX(), frame.midY()}), a) << "and it still answers hit tests";
}

TEST_F(OfficeApplyTest, AKeptWalkerWalksOnAndArrivesOnTime) {
    scene->apply(snapshot({}), baseDate);
    scene->apply(snapshot({agent(a, working())}), baseDate);
    ASSERT_TRUE(scene->activeWalks().contains(a));
    const auto walk = scene->activeWalks().at(a);
    const double duration = walk->remainingSeconds();
    const auto walker = body(a);
    const auto* walking = walker->action("motion/walk");
    ASSERT_TRUE(walking);
    // Half the time seldom ends exactly on a step, so the position check below would notice a walk
    // that was set back to a step boundary.
    scene->update(duration / 2);
    const int halfway = walk->progress;
    // The idle newcomer changes the presentation, so this apply has real work to do while a's own
    // plan stays the same.
    scene->apply(snapshot({agent(a, working()), agent(b, idle())}), baseDate);
    EXPECT_EQ(body(a), walker);
    EXPECT_EQ(body(a)->action("motion/walk"), walking);
    EXPECT_EQ(walk->progress, halfway);
    EXPECT_EQ(body(a)->position(), scenePoint(walk->position()))
        << "where it was, not back at a step's start";
    // Together with the first half this is 1e-6 short of the full duration. A walk restarted or
    // re-timed by the apply would not end within the next 2e-6.
    scene->update(duration / 2 - 1e-6);
    EXPECT_TRUE(scene->activeWalks().contains(a)) << "the rest of the way takes the rest of the time";
    scene->update(2e-6);
    EXPECT_FALSE(scene->activeWalks().contains(a));
    // The walk has left activeWalks by now; the pointer held here keeps it readable.
    EXPECT_EQ(walk->position(), desk(0));
    EXPECT_TRUE(body(a)->action("motion/bounce")) << "seated and typing";
}

TEST_F(OfficeApplyTest, LoopsRebuiltByALaterApplyStayInStep) {
    // A second scene gets the same snapshot and the same clock steps but no later apply, and so
    // shows where the loops should be.
    auto untouched = make();
    untouched->setPaused(false);
    const auto idlers = snapshot({agent(a, idle()), agent(b, idle())});
    scene->apply(idlers, baseDate);
    untouched->apply(idlers, baseDate);
    // 100 frames are about 1.67 s, so a loop that began anew at the rebuild would lag behind its
    // twin by that much.
    for (int frame = 0; frame < 100; ++frame) {
        scene->update(1.0 / 60);
        untouched->update(1.0 / 60);
    }
    scene->setMovement(Movement::cut);
    const auto before = body(a);
    auto passing = agent(a, idle());
    passing.isPassthrough = true;
    scene->apply(snapshot({passing, agent(b, idle()), agent(c, working())}), baseDate);
    ASSERT_NE(body(a), nullptr);
    // Without a rebuild the comparison below would prove nothing, since a kept loop is in step
    // anyway.
    ASSERT_NE(body(a), before) << "rebuilt for its new opacity";
    for (int frame = 0; frame < 37; ++frame) {
        scene->update(1.0 / 60);
        untouched->update(1.0 / 60);
        // node searches only the fixture's own scene, so the search is written out here for the
        // other one.
        const auto twin = std::dynamic_pointer_cast<sg::SpriteNode>([&] {
            for (const auto& child : untouched->children()) {
                if (child->name() == "agent/" + a.description()) {
                    return child;
                }
            }
            return std::shared_ptr<sg::Node>();
        }());
        ASSERT_TRUE(twin);
        // Each scene has its own sheet loader, so the frames are compared by their pixels. Frame
        // by frame, a change that comes even one frame early or late shows up.
        EXPECT_EQ(body(a)->texture().toImage(), twin->texture().toImage()) << frame;
    }
}

TEST_F(OfficeApplyTest, OwnerWalksToTheGymAndLeavesASeat) {
    scene->apply(snapshot({}), baseDate);
    scene->apply(snapshot({}, {}, {}, OwnerStatus::busy), baseDate);
    ASSERT_TRUE(scene->ownerWalk());
    EXPECT_EQ(scene->ownerWalk()->destination, (LayoutPoint{266, 78}));
    // The point is 4 above the chair's foot at layout (64, 45). Clicks there must still reach the
    // owner while the owner is walking or in the gym.
    EXPECT_TRUE(scene->isOwnerAt({64, 288 - 45 + 4})) << "the empty chair answers as the owner";
    const auto tell = node("owner/status-tell");
    ASSERT_TRUE(tell);
    // Above the dimming layer at 1000, so the sign stays bright when the room is darkened.
    EXPECT_EQ(tell->zPosition(), 1010);
    EXPECT_EQ(tell->position(), (sg::Point{64, 288 - 65}));
    run(scene->ownerWalk()->remainingSeconds() + 0.1);
    EXPECT_FALSE(scene->ownerWalk());
    EXPECT_EQ(scene->ownerNode()->position(), scenePoint({266, 78}));
    EXPECT_TRUE(scene->ownerNode()->action("motion/texture")) << "lifting";
    const auto seat = scene->ownerSeatFrame({64, 288 - 45 + 4});
    const auto owner = scene->ownerFrame();
    ASSERT_TRUE(seat && owner);
    // The seat and the owner have separate frames: the seat stays at x 64 while the owner's frame
    // has moved to the gym at x 266.
    EXPECT_EQ(seat->midX(), 64);
    EXPECT_EQ(owner->midX(), 266);
}

TEST_F(OfficeApplyTest, OwnerCalledBackOnTheWayRetracesItsSteps) {
    scene->apply(snapshot({}), baseDate);
    scene->apply(snapshot({}, {}, {}, OwnerStatus::busy), baseDate);
    const auto toGym = scene->ownerWalk();
    ASSERT_TRUE(toGym);
    scene->update(30 * motion::walkStepDuration - 1e-9);
    // Just under 30 step times, and the thirtieth step counts from its start.
    ASSERT_EQ(toGym->progress, 30);
    // A redraw for another reason: the walk to the same place goes on.
    scene->apply(snapshot({agent(a, idle())}, {}, {}, OwnerStatus::busy), baseDate);
    // The same walk object, not an equal one. An apply with an unchanged goal must not plan the
    // way again, or the owner would pause or jump with each redraw.
    EXPECT_EQ(scene->ownerWalk(), toGym);
    EXPECT_EQ(scene->ownerNode()->position(), scenePoint(toGym->position()));
    // The default status calls the owner back to the desk in the middle of the walk.
    scene->apply(snapshot({}), baseDate);
    const auto back = scene->ownerWalk();
    ASSERT_TRUE(back);
    EXPECT_NE(back, toGym);
    EXPECT_EQ(back->destination, (LayoutPoint{64, 45}));
    // Thirty steps were taken, so thirty lead back; the way that was still ahead is dropped.
    EXPECT_EQ(back->steps.size(), 30U);
    EXPECT_FALSE(back->doorWindow);
}

TEST_F(OfficeApplyTest, AbsentOwnerIsAClearPlaceholderAndOffDimsTheRoom) {
    scene->apply(snapshot({}, {}, {}, OwnerStatus::away), baseDate);
    // An absent owner still has a node, so callers can use ownerNode without a null check. With an
    // empty name it is not found as "owner".
    EXPECT_EQ(scene->ownerNode()->name(), "");
    EXPECT_EQ(scene->ownerNode()->colour(), sg::Colour::clear());
    EXPECT_FALSE(node("owner/status-dim"));
    EXPECT_TRUE(node("owner/status-tell"));
    scene->apply(snapshot({}, {}, {}, OwnerStatus::off), baseDate);
    const auto dim = node("owner/status-dim");
    ASSERT_TRUE(dim);
    EXPECT_EQ(dim->zPosition(), 1000);
    // Returning to the default status has to remove both nodes, not just leave them out of newly
    // built scenes.
    scene->apply(snapshot({}), baseDate);
    EXPECT_FALSE(node("owner/status-dim"));
    EXPECT_FALSE(node("owner/status-tell"));
}

TEST_F(OfficeApplyTest, MarkersFollowSelectionAndHover) {
    scene->apply(snapshot({agent(a, working()), agent(b, working())}), baseDate);
    scene->setSelectedSession(a);
    scene->setHoveredSession(a);
    // Both roles fall on one session and share one marker. Selection wins, as its full alpha shows
    // once the hover has moved to b.
    EXPECT_EQ(scene->markerNodes().size(), 1U);
    scene->setHoveredSession(b);
    ASSERT_EQ(scene->markerNodes().size(), 2U);
    const auto& selected = scene->markerNodes().at(a);
    EXPECT_EQ(selected->alpha(), 1);
    // The marker lies 2 below the feet.
    EXPECT_EQ(selected->position(), (sg::Point{desk(0).x, 288 - desk(0).y - 2}));
    // Half a unit behind its own character, so it is drawn under the feet, yet in front of
    // whatever stands a whole unit farther back.
    EXPECT_EQ(selected->zPosition(), desk(0).y - 0.5);
    EXPECT_EQ(selected->size(), (sg::Size{24, 6}));
    EXPECT_EQ(scene->markerNodes().at(b)->alpha(), 0.45);
    // c is not in the office yet. The selection is remembered, and the marker appears with the
    // apply that draws c.
    scene->setSelectedSession(c);
    scene->apply(snapshot({agent(a, working()), agent(b, working()), agent(c, working())}), baseDate);
    EXPECT_TRUE(scene->markerNodes().contains(c)) << "selected before it was drawn";
}

TEST_F(OfficeApplyTest, MarkerFollowsAWalker) {
    scene->apply(snapshot({}), baseDate);
    scene->apply(snapshot({agent(a, working())}), baseDate);
    scene->setSelectedSession(a);
    run(1);
    const auto feet = body(a)->position();
    // The same offset of 2 as at a desk, now measured from the walker's present position and not
    // from its goal.
    EXPECT_EQ(scene->markerNodes().at(a)->position(), (sg::Point{feet.x, feet.y - 2}));
}

TEST_F(OfficeApplyTest, HitTestsFindBodiesBadgesAndNotes) {
    scene->setMovement(Movement::cut);
    auto snap = snapshot({agent(a, working()), agent(b, working())}, {approval(b, "r", 1)});
    snap.circlesNotes[a] = CirclesNote{};
    scene->apply(snap, baseDate);
    // Layout y − 4 is 4 above the feet, a point inside the body.
    EXPECT_EQ(scene->sessionAt(scenePoint({desk(0).x, desk(0).y - 4})), a);
    // b is found in front of the owner, not at the desk it would have without its request.
    EXPECT_EQ(scene->sessionAt(scenePoint({90, 52 - 4})), b);
    EXPECT_EQ(scene->sessionAt({1, 1}), std::nullopt);
    ASSERT_TRUE(body(a)->childNamed("circles"));
    const auto frame = scene->agentFrame(a);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->midX(), desk(0).x);
    // Notes are not part of the presentation, so this snapshot places everyone as before. The
    // apply must still update the notes and not stop at finding the placements unchanged.
    snap.circlesNotes.clear();
    scene->apply(snap, baseDate);
    EXPECT_FALSE(body(a)->childNamed("circles")) << "the note goes with an unchanged presentation";
}

TEST_F(OfficeApplyTest, GymBadgesStayInsideTheRoom) {
    scene->setMovement(Movement::cut);
    // Two take the couch, the third the gym.
    scene->apply(snapshot({agent(a, errored()), agent(b, errored()), agent(c, errored())}), baseDate);
    int inTheGym = 0;
    // The test does not fix which of the three gets the gym; it tells them apart by position and
    // counts.
    for (const SessionID& id : {a, b, c}) {
        SCOPED_TRACE(id.description());
        const auto sign = badge(id);
        ASSERT_TRUE(sign && body(id));
        // The sign's position is its lower edge, so adding the height gives its top.
        EXPECT_LE(sign->position().y + sign->size().height, 288) << "the picture's top stays inside the room";
        EXPECT_EQ(sign->position().x, body(id)->position().x + 8);
        if (body(id)->position() == scenePoint({242, 36})) {
            ++inTheGym;
            // The usual 24 above the feet would put the lower edge at 252 + 24 = 276, with only 12
            // left below the top at 288. It hangs at 288 − 44 = 244 instead.
            EXPECT_EQ(sign->position().y, scenePoint({242, 44}).y) << "hung below the head";
        } else {
            EXPECT_EQ(sign->position().y, body(id)->position().y + 24)
                << "on the couch it rides above the head";
        }
    }
    // Without this count the test would pass even if nobody reached the gym and the low sign was
    // never checked.
    EXPECT_EQ(inTheGym, 1);
}

TEST_F(OfficeApplyTest, ActiveMotionByState) {
    struct Case {
        const char* name;
        Snapshot snapshot;
        bool moving;
    };
    // The owner's typing is motion in itself, so the other cases send the owner away to leave only
    // the agents' share.
    const std::vector<Case> cases = {
        {"empty office, owner working", snapshot({}), true},
        {"owner away, nobody", snapshot({}, {}, {}, OwnerStatus::away), false},
        {"owner away, a typist", snapshot({agent(a, working())}, {}, {}, OwnerStatus::away), true},
        {"owner away, an idler", snapshot({agent(a, idle())}, {}, {}, OwnerStatus::away), true},
        {"owner away, an errored agent", snapshot({agent(a, errored())}, {}, {}, OwnerStatus::away), false},
        {"owner away, a waiting agent",
         snapshot({agent(a, working())}, {approval(a, "r", 1)}, {}, OwnerStatus::away), true},
        {"owner away, an unknown agent", snapshot({agent(a, unknown())}, {}, {}, OwnerStatus::away), false},
    };
    for (const auto& c : cases) {
        // A fresh scene for each case makes its apply the first one, so no walk from the case
        // before can count as motion. The scene stays paused, which does not affect the answer.
        auto fresh = make();
        fresh->apply(c.snapshot, baseDate);
        EXPECT_EQ(fresh->hasActiveMotion(), c.moving) << c.name;
    }
}

TEST_F(OfficeApplyTest, FloorPatchUnderADrawnSession) {
    scene->apply(snapshot({agent(a, working())}), baseDate);
    // The patch is taken at the place where the session is drawn; a session not drawn, or a number
    // that is not finite, gives nothing.
    EXPECT_EQ(scene->floorPatch(a, 4, 4, 4, 2), scene->layout().floorPatch(desk(0), 4, 4, 4, 2));
    EXPECT_EQ(scene->floorPatch(b, 4, 4, 4, 2), std::nullopt);
    EXPECT_EQ(scene->floorPatch(a, std::nan(""), 4, 4, 2), std::nullopt);
}

}  // namespace
}  // namespace glim::scene
