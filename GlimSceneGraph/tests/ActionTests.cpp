/*
 * Tests actions by stepping a scene with explicit numbers of seconds, so results depend on no real
 * clock. Most tests attach an action to the fixture's node under a key, call update, and compare
 * the recorded labels and scene times with sums worked out by hand. Recorded functions read the
 * scene's time while they run, which shows whether an event inside a long update saw its own
 * moment or the update's end. The last tests compare one long update with many short ones and step
 * a very long sequence.
 */
#include "GlimSceneGraph/Actions/Action.hpp"
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "GlimSceneGraph/Scene/Scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace glim::sg {
namespace {

// Room for rounding in sums of decimal fractions: 0.4 + 0.2 in doubles is not quite 0.6. Checks
// that use EXPECT_EQ on a double ask for the precise value instead.
constexpr double exact = 1e-9;

Texture solidTexture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    // Each call makes a texture equal only to its own copies, so tests can tell frames apart even
    // when colour and size match.
    return Texture::fromImage(image);
}

// Gives each test a fresh scene with one 4 × 4 sprite in it; tests that expect no resizing look
// for that size again.
class ActionTest : public ::testing::Test {
protected:
    ActionTest() : node(std::make_shared<SpriteNode>(Colour::white(), Size{4, 4})) { scene.addChild(node); }

    // Records the scene time at which it runs.
    Action record(std::string label) {
        // The label is captured by value because the parameter is gone when the function runs. The
        // time is read at that point, not when the action is built.
        return Action::run([this, label] { log.push_back({label, scene.time()}); });
    }

    struct Entry {
        std::string label;
        double time;
    };

    Scene scene{{100, 100}};
    std::shared_ptr<SpriteNode> node;
    std::vector<Entry> log;
};

TEST_F(ActionTest, AFunctionSeesTheTimeOfItsOwnMoment) {
    node->run(Action::sequence({Action::wait(0.5), record("due")}), "k");
    scene.update(0.4);
    EXPECT_TRUE(log.empty());
    scene.update(0.2);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NEAR(log[0].time, 0.5, exact);
    EXPECT_NEAR(scene.time(), 0.6, exact);
    EXPECT_EQ(node->action("k"), nullptr);
}

// The action is added between updates, at 0.3. The next update ends at 0.4, but the function
// belongs to the start of that stretch.
TEST_F(ActionTest, AFunctionRunsAtTheMomentItsActionStarts) {
    scene.update(0.3);
    node->run(record("start"), "k");
    scene.update(0.1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NEAR(log[0].time, 0.3, exact);
}

TEST_F(ActionTest, AGroupEndsWithItsLongestMember) {
    node->run(Action::sequence(
                  {Action::group({Action::wait(0.2), Action::sequence({Action::wait(0.1), record("a")}),
                                  Action::wait(0.5)}),
                   record("after")}),
              "k");
    scene.update(1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NEAR(log[0].time, 0.1, exact);
    EXPECT_NEAR(log[1].time, 0.5, exact);
}

// Passes end at 0.25, 0.5, 0.75 and 1. The fourth falls right on the end of the update and still
// counts; quarters are exact in binary, so rounding cannot move it.
TEST_F(ActionTest, ARepeatRunsEachPassAtItsOwnMoment) {
    node->run(Action::repeatForever(Action::sequence({Action::wait(0.25), record("tick")})), "k");
    scene.update(1);
    ASSERT_EQ(log.size(), 4u);
    for (std::size_t index = 0; index < log.size(); ++index)
        EXPECT_NEAR(log[index].time, 0.25 * (index + 1), exact);
    EXPECT_NE(node->action("k"), nullptr);
}

// An endless repeat of passes that take no time would keep an update from returning if it were not
// held to one pass. Three updates, one of them zero seconds long, give three calls; the "empty"
// action only has to let them finish.
TEST_F(ActionTest, ARepeatWhosePassTakesNoTimeRunsOncePerUpdate) {
    int calls = 0;
    node->run(Action::repeatForever(Action::run([&] { ++calls; })), "instant");
    node->run(Action::repeatForever(Action::sequence({Action::wait(0), Action::group({})})), "empty");
    scene.update(1);
    EXPECT_EQ(calls, 1);
    scene.update(0.5);
    scene.update(0);
    EXPECT_EQ(calls, 3);
}

// Frames change every 0.1 s, and the checks fall at 0, 0.15, 0.25 and 0.35. The last is past the
// 0.3 s end, so the texture and size from before the action must be back.
TEST_F(ActionTest, AnimateShowsEachFrameResizesAndRestores) {
    const Texture original = solidTexture(5, 5);
    const std::vector<Texture> frames = {solidTexture(1, 1), solidTexture(2, 2), solidTexture(3, 3)};
    node->setTexture(original);
    node->setSize({5, 5});
    node->run(Action::animate(frames, 0.1, true, true), "k");
    EXPECT_NEAR(node->action("k")->duration(), 0.3, exact);
    scene.update(0);
    EXPECT_EQ(node->texture(), frames[0]);
    EXPECT_EQ(node->size(), (Size{1, 1}));
    scene.update(0.15);
    EXPECT_EQ(node->texture(), frames[1]);
    scene.update(0.1);
    EXPECT_EQ(node->texture(), frames[2]);
    EXPECT_EQ(node->size(), (Size{3, 3}));
    scene.update(0.1);
    EXPECT_EQ(node->texture(), original);
    EXPECT_EQ(node->size(), (Size{5, 5}));
    EXPECT_EQ(node->action("k"), nullptr);
}

TEST_F(ActionTest, AnimateWithoutResizeOrRestoreKeepsSizeAndLastFrame) {
    const std::vector<Texture> frames = {solidTexture(1, 1), solidTexture(2, 2)};
    node->run(Action::animate(frames, 0.1, false, false), "k");
    scene.update(1);
    EXPECT_EQ(node->texture(), frames[1]);
    EXPECT_EQ(node->size(), (Size{4, 4}));
}

// An update of zero seconds is enough to carry out an action without duration, after which the key
// is used again.
TEST_F(ActionTest, SetTextureResizesOnlyWhenAsked) {
    const Texture wide = solidTexture(7, 2);
    node->run(Action::setTexture(wide, false), "k");
    scene.update(0);
    EXPECT_EQ(node->texture(), wide);
    EXPECT_EQ(node->size(), (Size{4, 4}));
    node->run(Action::setTexture(wide, true), "k");
    scene.update(0);
    EXPECT_EQ(node->size(), (Size{7, 2}));
}

// The fade scales the alpha it started from: halfway, 0.8 × 0.5 is 0.4, where subtracting the
// elapsed time would give 0.3. The end is compared with 0 exactly, so no rounding residue may
// remain.
TEST_F(ActionTest, FadeOutGoesEvenlyFromTheStartingAlpha) {
    node->setAlpha(0.8);
    node->run(Action::fadeOut(1), "k");
    scene.update(0.5);
    EXPECT_NEAR(node->alpha(), 0.4, exact);
    scene.update(0.6);
    EXPECT_EQ(node->alpha(), 0);
    EXPECT_EQ(node->action("k"), nullptr);
}

// The two short updates add up to just 0.1, so the removal happens within the second one, while
// the scene is being stepped.
TEST_F(ActionTest, RemoveFromParentTakesTheNodeOut) {
    node->run(Action::sequence({Action::wait(0.1), Action::removeFromParent()}), "k");
    scene.update(0.05);
    EXPECT_EQ(node->parent(), &scene);
    scene.update(0.05);
    EXPECT_EQ(node->parent(), nullptr);
    EXPECT_TRUE(scene.children().empty());
}

// The first update makes two calls, one at 0 for the start and one at 0.25. The second reaches
// 2.25 s in all, but the function must be given 1, the duration itself, and then no more.
TEST_F(ActionTest, CustomSeesElapsedTimeEndingExactlyAtItsDuration) {
    std::vector<double> seen;
    node->run(Action::custom(1,
                             [&](Node& target, double elapsed) {
                                 EXPECT_EQ(&target, node.get());
                                 seen.push_back(elapsed);
                             }),
              "k");
    scene.update(0.25);
    scene.update(2);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], 0);
    EXPECT_NEAR(seen[1], 0.25, exact);
    EXPECT_EQ(seen[2], 1);
    EXPECT_EQ(node->action("k"), nullptr);
}

// "old" would have been due first, at 0.1, so its absence from the log shows that the second run
// replaced it. The action under another key is untouched and follows at 0.3.
TEST_F(ActionTest, TheNewestActionUnderAKeyWins) {
    node->run(Action::sequence({Action::wait(0.1), record("old")}), "k");
    node->run(Action::sequence({Action::wait(0.2), record("new")}), "k");
    node->run(Action::sequence({Action::wait(0.3), record("other")}), "other");
    EXPECT_NEAR(node->action("k")->duration(), 0.2, exact);
    scene.update(1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].label, "new");
    EXPECT_EQ(log[1].label, "other");
}

// Both ways of removing are used before the 0.1 s wait is over, so neither "a" nor "c" may reach
// the log.
TEST_F(ActionTest, RemovedActionsStop) {
    node->run(Action::sequence({Action::wait(0.1), record("a")}), "a");
    node->run(Action::sequence({Action::wait(0.1), record("b")}), "b");
    node->removeAction("a");
    scene.update(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].label, "b");
    node->run(Action::sequence({Action::wait(0.1), record("c")}), "c");
    node->removeAllActions();
    scene.update(1);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(node->hasActions());
}

TEST(ActionDurationTest, Durations) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Negative, NaN and infinite waits count as 0, which leaves the repeat as the one endless row.
    // A sequence adds its parts (1 + 2 = 3) and a group takes the longest (2). Empty textures will
    // do for animate, whose length comes from the number of frames.
    const struct {
        const char* name;
        Action action;
        double duration;
    } cases[] = {
        {"wait", Action::wait(1.5), 1.5},
        {"negative wait", Action::wait(-1), 0},
        {"not-a-number wait", Action::wait(std::nan("")), 0},
        {"infinite wait", Action::wait(infinity), 0},
        {"run", Action::run([] {}), 0},
        {"sequence", Action::sequence({Action::wait(1), Action::wait(2)}), 3},
        {"group", Action::group({Action::wait(1), Action::wait(2)}), 2},
        {"repeat", Action::repeatForever(Action::wait(1)), infinity},
        {"animate", Action::animate({Texture(), Texture(), Texture()}, 0.1, false, false), 0.3},
        {"animate at a negative rate", Action::animate({Texture()}, -1, false, false), 0},
        {"set texture", Action::setTexture(Texture(), true), 0},
        {"fade out", Action::fadeOut(0.7), 0.7},
        {"remove", Action::removeFromParent(), 0},
        {"custom", Action::custom(2.5, [](Node&, double) {}), 2.5},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, which three frames of 0.1 need to
    // match 0.3, and it accepts two equal infinities. The name tells which row failed.
    for (const auto& row : cases) EXPECT_DOUBLE_EQ(row.action.duration(), row.duration) << row.name;
}

TEST_F(ActionTest, SpeedScalesTheActionsTime) {
    node->run(Action::sequence({Action::wait(1), record("fast")}), "fast");
    // At double speed the 1 s wait is over at 0.5, right at the end of the first update.
    node->action("fast")->setSpeed(2);
    node->run(Action::sequence({Action::wait(1), record("slowed")}), "slowed");
    scene.update(0.5);
    // Half the wait is done at speed 1; the other half at half speed takes a second.
    node->action("slowed")->setSpeed(0.5);
    EXPECT_EQ(node->action("slowed")->speed(), 0.5);
    scene.update(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].label, "fast");
    EXPECT_NEAR(log[0].time, 0.5, exact);
    EXPECT_EQ(log[1].label, "slowed");
    EXPECT_NEAR(log[1].time, 1.5, exact);
}

// Zero, negative and NaN speeds all read back as 0. Three seconds pass while the action is held,
// yet it still needs its full 0.1 s after the speed returns to 1.
TEST_F(ActionTest, SpeedZeroOrInvalidHoldsTheAction) {
    node->run(Action::sequence({Action::wait(0.1), record("held")}), "k");
    for (const double speed : {0.0, -2.0, std::nan("")}) {
        node->action("k")->setSpeed(speed);
        EXPECT_EQ(node->action("k")->speed(), 0);
        scene.update(1);
    }
    EXPECT_TRUE(log.empty());
    node->action("k")->setSpeed(1);
    scene.update(0.1);
    EXPECT_EQ(log.size(), 1u);
}

// The new speed applies at once, within the same update: 0.2 plus 0.4 / 4 gives 0.3. Had it waited
// for the next update, "end" would come at 0.6.
TEST_F(ActionTest, AFunctionCanSpeedUpItsOwnActionForTheRestOfTheUpdate) {
    node->run(Action::sequence({Action::wait(0.2), Action::run([this] { node->action("k")->setSpeed(4); }),
                                Action::wait(0.4), record("end")}),
              "k");
    scene.update(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NEAR(log[0].time, 0.3, exact);
}

// The paused second leaves the scene's time at 0. Then 0.25 s of the wait is used up, 5 s pass
// with the node outside, and the last two updates take the scene to 5.45 and 5.55. The remaining
// 0.25 s therefore runs out at 5.25 + 0.25 = 5.5.
TEST_F(ActionTest, ActionsWaitWhileThePausedSceneOrAnOutsideNodeCannotRunThem) {
    node->run(Action::sequence({Action::wait(0.5), record("due")}), "k");
    scene.setPaused(true);
    scene.update(1);
    EXPECT_EQ(scene.time(), 0);
    scene.setPaused(false);
    scene.update(0.25);
    node->removeFromParent();
    scene.update(5);
    EXPECT_TRUE(log.empty());
    // Time spent outside the scene does not count: the other half of the wait is still to go.
    scene.addChild(node);
    scene.update(0.2);
    EXPECT_TRUE(log.empty());
    scene.update(0.1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NEAR(log[0].time, 5.5, exact);
}

TEST_F(ActionTest, NonFiniteOrNegativeUpdatesCountAsZero) {
    for (const double seconds : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        scene.update(seconds);
    EXPECT_EQ(scene.time(), 0);
}

TEST_F(ActionTest, AFunctionRemovingItsOwnNodeStopsWhatFollows) {
    std::weak_ptr<SpriteNode> watched = node;
    // A plain pointer, since a shared one captured in the node's own action would keep the node
    // alive and `watched` could not expire.
    Node* self = node.get();
    node->run(Action::sequence({Action::run([self] { self->removeFromParent(); }), record("after")}), "k");
    // The scene is the node's only owner from here on, so the removal frees it mid-step.
    node.reset();
    scene.update(1);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(watched.expired());
}

// The action under "k" removes itself at once, so its second step must not run. The one under "r"
// replaces itself at 0.1 with a 0.2 s wait, which leaves a single entry at 0.3.
TEST_F(ActionTest, AFunctionRemovingOrReplacingItsOwnActionStopsIt) {
    node->run(Action::sequence({Action::run([this] { node->removeAction("k"); }), record("after removal")}),
              "k");
    node->run(
        Action::sequence({Action::wait(0.1), Action::run([this] {
                              node->run(Action::sequence({Action::wait(0.2), record("replacement")}), "r");
                          }),
                          record("after replacement")}),
        "r");
    scene.update(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].label, "replacement");
    EXPECT_NEAR(log[0].time, 0.3, exact);
}

// Both actions are due at 0.5. The fixture's node was added first and is expected to go first, so
// the removal must cancel a step of the other node that is already due.
TEST_F(ActionTest, AFunctionRemovingAnotherNodeStopsThatNodesSteps) {
    const auto other = std::make_shared<Node>();
    scene.addChild(other);
    node->run(Action::sequence({Action::wait(0.5), Action::run([&] { other->removeFromParent(); })}), "k");
    other->run(Action::sequence({Action::wait(0.5), record("same moment, later in the tree")}), "k");
    scene.update(1);
    EXPECT_TRUE(log.empty());
}

// A scene where functions start actions and nodes for the rest of the update; run once with one
// long update and once with many short ones.
struct ChainedScene {
    Scene scene{{50, 50}};
    std::shared_ptr<SpriteNode> walker = std::make_shared<SpriteNode>(Colour::white(), Size{1, 1});
    std::shared_ptr<SpriteNode> fader = std::make_shared<SpriteNode>(Colour::white(), Size{1, 1});
    std::vector<Texture> frames = {solidTexture(1, 1), solidTexture(1, 1), solidTexture(1, 1)};
    std::vector<std::pair<std::string, double>> log;

    // The functions capture `this`, so the object has to stay where it was built; functions in a
    // copy would still log to the first one.
    ChainedScene() {
        scene.addChild(walker);
        scene.addChild(fader);
        fader->run(Action::fadeOut(0.8), "fade");
        walker->run(Action::repeatForever(Action::animate(frames, 0.07, false, false)), "texture");
        walker->run(Action::sequence({Action::wait(0.25), Action::run([this] {
                                          log.emplace_back("first", scene.time());
                                          // Run under the key of the action now executing, so it
                                          // takes that action's place. It starts at 0.25, which
                                          // puts "second" at 0.55.
                                          walker->run(
                                              Action::sequence({Action::wait(0.3), Action::run([this] {
                                                                    log.emplace_back("second", scene.time());
                                                                    addLateNode();
                                                                })}),
                                              "walk");
                                      })}),
                    "walk");
    }

    // Runs in the middle of an update, at 0.55, and the new node must still live through what is
    // left of it.
    void addLateNode() {
        const auto late = std::make_shared<Node>();
        scene.addChild(late);
        late->run(Action::repeatForever(Action::sequence(
                      {Action::wait(0.1), Action::run([this] { log.emplace_back("late", scene.time()); })})),
                  "tick");
        late->run(Action::custom(0.2,
                                 [this](Node& target, double elapsed) {
                                     target.setPosition({elapsed * 10, 0});
                                     // Comparing doubles exactly works only because the last call
                                     // passes the duration itself; a rounded sum would leave
                                     // "custom end" out of the log. The position then rests at 0.2
                                     // × 10 = 2.
                                     if (elapsed == 0.2) log.emplace_back("custom end", scene.time());
                                 }),
                  "move");
    }
};

TEST(ActionTimingTest, OneLongUpdateEndsLikeManyShortOnes) {
    ChainedScene once;
    ChainedScene stepped;
    once.scene.update(1);
    // The logged moments are all whole multiples of 1/60 s, such as 0.25 at step 15 and 0.55 at
    // step 33. Rounding may put them just to either side of a step's edge, and the times must
    // agree all the same.
    for (int step = 0; step < 60; ++step) stepped.scene.update(1.0 / 60);

    ASSERT_EQ(once.log.size(), stepped.log.size());
    // first 0.25, second 0.55, then the late node ticks at 0.65, 0.75 (custom ends at 0.75), 0.85, 0.95.
    EXPECT_EQ(once.log.size(), 7u);
    // Labels are compared in order, so the two entries at 0.75, a tick and the custom end, must
    // also come in the same order in both runs.
    for (std::size_t index = 0; index < once.log.size(); ++index) {
        EXPECT_EQ(once.log[index].first, stepped.log[index].first) << index;
        EXPECT_NEAR(once.log[index].second, stepped.log[index].second, exact) << once.log[index].first;
    }
    EXPECT_NEAR(once.log[1].second, 0.55, exact);
    EXPECT_NEAR(once.scene.time(), stepped.scene.time(), exact);
    EXPECT_EQ(once.fader->alpha(), 0);
    EXPECT_EQ(stepped.fader->alpha(), 0);
    // 1 s at 0.07 s a frame is the 15th frame: frame 14 mod 3.
    EXPECT_EQ(once.walker->texture(), once.frames[2]);
    EXPECT_EQ(stepped.walker->texture(), stepped.frames[2]);
    // The late node was added after the walker and the fader, so it is the last child.
    const auto lateOnce = once.scene.children().back();
    const auto lateStepped = stepped.scene.children().back();
    EXPECT_NEAR(lateOnce->position().x, 2, exact);
    EXPECT_NEAR(lateStepped->position().x, 2, exact);
}

TEST(ActionTimingTest, ALongSequenceIsSteppedOneStepAtATime) {
    Scene scene{{10, 10}};
    const auto node = std::make_shared<Node>();
    scene.addChild(node);
    int steps = 0;
    std::vector<Action> actions;
    for (int index = 0; index < 2000; ++index)
        actions.push_back(Action::sequence({Action::wait(0.01), Action::run([&] { ++steps; })}));
    node->run(Action::sequence(std::move(actions)), "walk");
    // The tolerance is wider here because 2000 rounded additions of 0.01 pile up their errors.
    EXPECT_NEAR(node->action("walk")->duration(), 20, 1e-6);
    scene.update(0.5);
    // The 50th step is due right at the end of this update and has to be included. The next update
    // is longer than the 19.5 s that remain, so it must finish the other 1950 steps and drop the
    // action.
    EXPECT_EQ(steps, 50);
    scene.update(30);
    EXPECT_EQ(steps, 2000);
    EXPECT_EQ(node->action("walk"), nullptr);
}

}  // namespace
}  // namespace glim::sg
