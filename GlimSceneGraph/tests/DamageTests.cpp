/*
 * Drives scenes with time given by hand and checks two linked things: how long a scene or view may
 * sleep before its next change, and which rectangles are marked when that change comes. takeDamage
 * hands over the marks and empties them, so tests also call it to drop what their setup marked.
 * update(0) starts actions without passing time, after which nextChangeIn tells how far the next
 * update may jump. The painting test joins both halves by comparing a picture kept up from damage
 * with one painted whole.
 */
#include "GlimSceneGraph/Actions/Action.hpp"
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "GlimSceneGraph/Rendering/DamageRect.hpp"
#include "GlimSceneGraph/Scene/Scene.hpp"
#include "GlimSceneGraph/View/SceneView.hpp"
#include "GlimSceneGraph/tests/Bitmap.hpp"
#include "GlimSceneGraph/tests/DamagedPicture.hpp"
#include "GlimSystem/Time/ManualClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace glim::sg {
namespace {

using namespace std::chrono_literals;

constexpr double exact = 1e-9;
// A power of two is exact in binary, so adding up steps brings no rounding error of its own.
constexpr double stepEvery = 1.0 / 32;

// Gives the frames different colours so that textures can be told apart. The colour channels stay
// within 0–255 for up to seven frames: index 6 gives 240 and 15, while index 7 would give 280.
std::vector<Texture> clipFrames(int count) {
    std::vector<Texture> frames;
    for (int index = 0; index < count; ++index) {
        QImage image(16, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(40 * index, 255 - 40 * index, 90));
        frames.push_back(Texture::fromImage(image));
    }
    return frames;
}

// Moves its node one point right per step of a walk, as a walker does.
Action walkRight(double seconds) {
    return Action::custom(
        seconds,
        [](Node& node, double elapsed) {
            // The place follows from the elapsed time, not from the last place, so skipped steps
            // lose nothing: 3/32 s gives x = 13. The small addition keeps a time a hair under a
            // step from being floored to the step before.
            node.setPosition({10 + std::floor(elapsed / stepEvery + 1e-9), 20});
        },
        stepEvery);
}

class DamageTest : public ::testing::Test {
protected:
    DamageTest() {
        scene.addChild(floor);
        floor->setAnchorPoint({0, 0});
        scene.addChild(sprite);
        sprite->setPosition({30, 10});
        // Adding and placing the nodes marks damage; taking it here lets each test start with
        // none.
        scene.takeDamage();
    }

    std::vector<Rect> taken() { return scene.takeDamage().rects; }

    Scene scene{{100, 60}};
    std::shared_ptr<SpriteNode> floor = std::make_shared<SpriteNode>(Colour::rgb(30, 30, 60), Size{100, 60});
    std::shared_ptr<SpriteNode> sprite = std::make_shared<SpriteNode>(clipFrames(1).front());
};

TEST_F(DamageTest, AnIdleSceneSchedulesNoWakeUpAndMarksNothing) {
    const Scene::UpdateResult result = scene.update(1);
    EXPECT_FALSE(result.changed);
    EXPECT_FALSE(result.nextChangeIn.has_value());
    EXPECT_TRUE(scene.takeDamage().isEmpty());
    sprite->run(Action::wait(2), "wait");
    EXPECT_NEAR(scene.update(0.5).nextChangeIn.value(), 1.5, exact) << "a wait is due only at its end";
    // The wait still has 1.5 s to run, but a paused scene reports nothing due.
    scene.setPaused(true);
    EXPECT_FALSE(scene.nextChangeIn().has_value());
}

TEST_F(DamageTest, ChangesDamageTheOldAndNewFramesOfTheNode) {
    const Rect before = sprite->frameInScene();
    sprite->setPosition({50, 10});
    // The second move comes before anyone takes the damage, so the frame at x = 50 was never
    // painted and must not appear in the list.
    sprite->setPosition({60, 10});
    const Rect after = sprite->frameInScene();
    EXPECT_EQ(taken(), (std::vector<Rect>{before, after})) << "only what was painted and what will be";

    sprite->setHidden(true);
    EXPECT_EQ(taken(), (std::vector<Rect>{after})) << "hiding damages the old frame";
    sprite->setHidden(false);
    EXPECT_EQ(taken(), (std::vector<Rect>{after}));

    sprite->setPosition({60, 10});
    sprite->setTexture(sprite->texture());
    EXPECT_TRUE(scene.takeDamage().isEmpty()) << "setting what is there changes nothing";

    // Leaving the tree marks the place left, and coming back marks the place taken; each has one
    // frame, not an old and a new one.
    sprite->removeFromParent();
    EXPECT_EQ(taken(), (std::vector<Rect>{after}));
    scene.addChild(sprite);
    EXPECT_EQ(taken(), (std::vector<Rect>{after}));
    scene.setBackgroundColour(Colour::rgb(1, 2, 3));
    EXPECT_TRUE(scene.takeDamage().everything);

    // Changes nobody takes, as while the view is hidden, are bounded: they become everything.
    std::vector<std::shared_ptr<SpriteNode>> crowd;
    for (int index = 0; index < 5000; ++index) {
        crowd.push_back(std::make_shared<SpriteNode>(Colour::white(), Size{2, 2}));
        scene.addChild(crowd.back());
    }
    EXPECT_EQ(scene.takeDamage().rects.size(), 5000u);
    // The crowd, the floor and the sprite go at once: 5002 nodes, answered by the flag and an
    // empty list instead of a rectangle each.
    scene.removeAllChildren();
    const Scene::Damage piled = scene.takeDamage();
    EXPECT_TRUE(piled.everything);
    EXPECT_TRUE(piled.rects.empty());
}

TEST_F(DamageTest, ATenFramesASecondClipWakesTenTimesASecondAndMarksOnlyItsNode) {
    sprite->run(Action::repeatForever(Action::animate(clipFrames(4), 0.1, false, false)), "clip");
    scene.update(0);
    scene.takeDamage();
    int wakes = 0;
    // Ten sleeps of 0.1 can add up to a hair under 1; without the tolerance the loop could run an
    // eleventh time.
    while (scene.time() < 1 - exact) {
        const double due = scene.nextChangeIn().value();
        EXPECT_NEAR(due, 0.1, exact);
        const Scene::UpdateResult result = scene.update(due);
        EXPECT_TRUE(result.changed);
        ++wakes;
        // The node stays in place, so its old and new frames are equal, yet the list holds both;
        // it does not merge duplicates.
        EXPECT_EQ(taken(), (std::vector<Rect>{sprite->frameInScene(), sprite->frameInScene()}));
    }
    EXPECT_EQ(wakes, 10);
}

// Frames that show the texture already shown change nothing, so a clip that rests on one picture
// wakes only where the picture changes, and each of those wakes damages the node.
TEST_F(DamageTest, FramesRepeatingTheShownTextureWakeNobody) {
    const std::vector<Texture> clip = clipFrames(3);
    sprite->run(Action::repeatForever(
                    Action::animate({clip[0], clip[1], clip[1], clip[1], clip[2]}, 0.1, false, false)),
                "clip");
    scene.update(0);
    scene.takeDamage();
    std::vector<double> wakes;
    while (scene.time() < 1 - exact) {
        const double due = scene.nextChangeIn().value();
        // Rounding to tenths allows the exact comparison below. The picture changes at 0.1, 0.4
        // and 0.5 s in a round of 0.5 s, which gives gaps of 0.1, 0.3 and 0.1, twice within the
        // second.
        wakes.push_back(std::round(due * 10) / 10);
        EXPECT_TRUE(scene.update(due).changed) << "at " << scene.time();
        EXPECT_FALSE(scene.takeDamage().isEmpty());
    }
    EXPECT_EQ(wakes, (std::vector<double>{0.1, 0.3, 0.1, 0.1, 0.3, 0.1}));
    EXPECT_EQ(sprite->texture(), clip[0]);
}

TEST_F(DamageTest, AWalkStepDamagesTheWalkersTwoRectangles) {
    sprite->run(walkRight(1), "walk");
    // Starting the walk already moves the sprite from (30, 10) to (10, 20). That damage is
    // dropped, so what follows belongs to the single step from x = 10 to 11.
    scene.update(0);
    scene.takeDamage();
    EXPECT_NEAR(scene.nextChangeIn().value(), stepEvery, exact);
    const Rect before = sprite->frameInScene();
    scene.update(stepEvery);
    const Rect after = sprite->frameInScene();
    EXPECT_EQ(after.origin.x, before.origin.x + 1);
    const QRegion region = damageRegion(taken(), 2, scene.size().height);
    EXPECT_EQ(region, QRegion(damageRect(before, 2, 60)) + QRegion(damageRect(after, 2, 60)));
    // Standing at (11, 20) on its middle: points 3–19 across, 4–36 up; a pixel more around.
    EXPECT_EQ(damageRect(after, 2, 60), QRect(2 * 3 - 1, 2 * (60 - 36) - 1, 2 * 16 + 2, 2 * 32 + 2));
}

TEST_F(DamageTest, ALongSleepLandsOnTheSameFrameAndPlaceAsSteppingThrough) {
    const std::vector<Texture> frames = clipFrames(5);
    const auto start = [&](Scene& each, const std::shared_ptr<SpriteNode>& node) {
        each.addChild(node);
        node->run(Action::repeatForever(Action::animate(frames, 0.1, false, false)), "clip");
        node->run(walkRight(3), "walk");
        each.update(0);
    };
    start(scene, sprite);
    Scene stepped{{100, 60}};
    const auto twin = std::make_shared<SpriteNode>(frames.front());
    start(stepped, twin);
    // The sleeps cover different cases: 0.73 ends between changes, 1.5 skips three whole rounds of
    // the clip, and 0.01 crosses no change. After the first, both sprites show frame 7 mod 5 = 2
    // and stand at x = 10 + 23 = 33.
    for (const double sleep : {0.73, 1.5, 0.01}) {
        scene.update(sleep);
        const double until = stepped.time() + sleep;
        // The twin wakes at each change on the way, and the minimum cuts its last sleep so that
        // both scenes stop at the same time.
        while (stepped.time() < until - exact)
            stepped.update(std::min(stepped.nextChangeIn().value(), until - stepped.time()));
        EXPECT_EQ(sprite->texture(), twin->texture());
        EXPECT_EQ(sprite->position(), twin->position());
    }
}

TEST_F(DamageTest, PaintingTheDamageGivesTheFullPicture) {
    // In front of and behind the static floor, moving, fading and disappearing.
    const auto behind = std::make_shared<SpriteNode>(Colour::rgb(200, 0, 0), Size{8, 8});
    behind->setZPosition(-1);
    scene.addChild(behind);
    const auto fading = std::make_shared<SpriteNode>(Colour::rgb(0, 200, 0), Size{12, 12});
    fading->setPosition({70, 40});
    scene.addChild(fading);
    scene.update(0);
    for (const int scale : {2, 3}) {
        // The picture starts from a whole painting and drops the damage so far; from here on, a
        // change that marks too little leaves old pixels behind for the comparison to find.
        testing::DamagedPicture picture(scene, scale);
        sprite->run(walkRight(2), "walk");
        fading->run(Action::sequence({Action::fadeOut(1), Action::removeFromParent()}), "fade");
        // 150 frames of 1/30 s make 5 s, so the walk of 2 s and the fade of 1 s are over before
        // the pictures are compared.
        for (int frame = 0; frame < 150; ++frame) {
            scene.update(1.0 / 30);
            if (frame == 40) floor->setColour(Colour::rgb(60, 30, 30));
            if (frame == 80) behind->setPosition({20, 20});
            // Raises the square above the floor without moving it, so the change of order alone
            // has to mark its frame.
            if (frame == 100) behind->setZPosition(1);
            picture.frame();
        }
        EXPECT_EQ(testing::difference(picture.image(), testing::fullPicture(scene, scale)), "")
            << "scale " << scale;
        // The fade ended by taking the node out at alpha 0, so it is put back and made opaque, and
        // the square goes behind the floor again, before the next scale.
        scene.addChild(fading);
        fading->setAlpha(1);
        behind->setZPosition(-1);
    }
}

TEST(SceneViewSleepTest, TheViewSleepsUntilTheNextChangeAndWakesOnAChange) {
    const auto clock = std::make_shared<ManualClock>(Date{0});
    const auto scene = std::make_shared<Scene>(Size{100, 50});
    const auto sprite = std::make_shared<SpriteNode>(clipFrames(1).front());
    sprite->setPosition({50, 25});
    scene->addChild(sprite);
    SceneView view(clock);
    // Twice the scene's size on both sides, which is why the damage below is expected at scale 2.
    view.resize(200, 100);
    view.present(scene);
    view.show();
    view.advanceFrame();
    EXPECT_FALSE(view.nextFrameDue().has_value()) << "nothing moves: no wake-up";

    sprite->run(Action::repeatForever(Action::animate(clipFrames(4), 0.1, false, false)), "clip");
    ASSERT_TRUE(view.nextFrameDue().has_value()) << "starting an action wakes the view";
    int wakes = 0;
    view.advanceFrame();
    // The due time is a point on the clock, not a delay, so the time now is subtracted to get the
    // sleep. Changes fall due at 0.1 to 1.0 s, and the one at 1.1 s ends the loop.
    while (*view.nextFrameDue() <= 1s) {
        clock->advance(*view.nextFrameDue() - clock->monotonic());
        view.advanceFrame();
        ++wakes;
        // A region merges the equal old and new frames into one rectangle, unlike the scene's
        // list.
        EXPECT_EQ(view.lastDamage(), QRegion(damageRect(sprite->frameInScene(), 2, 50)));
    }
    EXPECT_EQ(wakes, 10);

    scene->setPaused(true);
    view.advanceFrame();
    EXPECT_FALSE(view.nextFrameDue().has_value()) << "a paused scene has nothing due";
    scene->setPaused(false);
    // Due at the present time means at once; no clock advance is needed.
    EXPECT_EQ(view.nextFrameDue(), clock->monotonic()) << "resuming the scene wakes the view";

    sprite->removeAllActions();
    view.advanceFrame();
    EXPECT_FALSE(view.nextFrameDue().has_value());
    sprite->setPosition({10, 10});
    EXPECT_EQ(view.nextFrameDue(), clock->monotonic()) << "a change from outside wakes the view at once";
    view.hide();
    EXPECT_FALSE(view.nextFrameDue().has_value()) << "hidden: no timer";
}

}  // namespace
}  // namespace glim::sg
