/*
 * Drives a SceneView by hand, without waiting for real frames: a manual clock supplies the time,
 * advanceFrame stands for a frame, and two counters record the view's callbacks. The fixture
 * presents a 100 × 50 scene in a 300 × 300 view, and the tests check coordinate mapping, stepping,
 * pausing, availability and painting against it. A frame steps the scene only while the view is
 * shown and not paused.
 */
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "GlimSceneGraph/View/SceneView.hpp"
#include "GlimSystem/Time/ManualClock.hpp"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>

namespace glim::sg {
namespace {

using namespace std::chrono_literals;

class SceneViewTest : public ::testing::Test {
protected:
    SceneViewTest() : view(clock) {
        view.resize(300, 300);
        view.onRenderTick = [this] { ++ticks; };
        view.onRenderAvailabilityChanged = [this] { ++availabilityChanges; };
        view.present(scene);
    }

    // Declared before the view because members are initialised in declaration order and the
    // constructor hands this clock to the view.
    const std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{0});
    const std::shared_ptr<Scene> scene = std::make_shared<Scene>(Size{100, 50});
    SceneView view;
    int ticks = 0;
    int availabilityChanges = 0;
};

// The scale is the smaller of 300 / 100 and 300 / 50, so 3, which leaves a 75 pixel margin above
// and below. Scene y grows upwards, so view y 225 is scene y 0. The last row lies in the upper
// margin and still converts: (225 - 0) / 3 = 75, beyond the scene's height of 50.
TEST_F(SceneViewTest, FitsTheSceneKeepingItsProportionsCentred) {
    // Scale 3: the scene is drawn 300 × 150, from y 75 to 225.
    const struct {
        QPointF view;
        Point scene;
    } cases[] = {
        {{0, 75}, {0, 50}},
        {{0, 225}, {0, 0}},
        {{150, 150}, {50, 25}},
        {{300, 0}, {100, 75}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(view.toScene(row.view), row.scene);
        EXPECT_EQ(view.fromScene(row.scene), row.view);
    }
    // Now the width limits the scale to 1. The scene covers view y 175 to 225, so view y 200 is
    // scene y 25.
    view.resize(100, 400);
    EXPECT_EQ(view.toScene({50, 200}), (Point{50, 25}));
    view.present(nullptr);
    EXPECT_FALSE(view.toScene({0, 0}).has_value());
    EXPECT_FALSE(view.fromScene({0, 0}).has_value());
}

TEST_F(SceneViewTest, FramesStepTheSceneByTheClock) {
    view.show();
    clock->advance(16ms);
    view.advanceFrame();
    EXPECT_EQ(ticks, 1);
    EXPECT_NEAR(scene->time(), 0.016, 1e-12);
}

TEST_F(SceneViewTest, NoTicksWhilePausedOrHiddenAndThatTimeNeverCounts) {
    view.advanceFrame();
    EXPECT_EQ(ticks, 0) << "never shown";
    view.show();
    view.setPaused(true);
    EXPECT_FALSE(view.isTicking());
    clock->advance(1s);
    view.advanceFrame();
    EXPECT_EQ(ticks, 0);
    view.setPaused(false);
    // Only these 10 ms may reach the scene. Had the paused second been kept, the time would read
    // 1.010.
    clock->advance(10ms);
    view.advanceFrame();
    EXPECT_EQ(ticks, 1);
    EXPECT_NEAR(scene->time(), 0.010, 1e-12);
    view.hide();
    clock->advance(5s);
    view.advanceFrame();
    EXPECT_EQ(ticks, 1);
    view.show();
    clock->advance(5ms);
    view.advanceFrame();
    EXPECT_EQ(ticks, 2);
    EXPECT_NEAR(scene->time(), 0.015, 1e-12);
}

TEST_F(SceneViewTest, ShowingAndHidingReportAvailability) {
    view.show();
    QApplication::processEvents();
    // Showing may report more than one change, so hiding is measured against this count and not
    // against a fixed number.
    const int afterShow = availabilityChanges;
    EXPECT_GE(afterShow, 1);
    EXPECT_TRUE(view.isExposed());
    view.hide();
    QApplication::processEvents();
    EXPECT_GT(availabilityChanges, afterShow);
}

TEST_F(SceneViewTest, PaintsTheSceneFitted) {
    const auto sprite = std::make_shared<SpriteNode>(Colour::rgb(255, 0, 0), Size{10, 10});
    sprite->setAnchorPoint({0, 0});
    scene->addChild(sprite);
    const QImage image = view.grab().toImage();
    // The sprite covers scene (0, 0)–(10, 10): view x 0–30, y 195–225.
    EXPECT_EQ(image.pixel(15, 210), qRgb(255, 0, 0));
    // The first black pixel is scene background to the right of the sprite, the second is the
    // margin below the scene, which starts at y 225.
    EXPECT_EQ(image.pixel(45, 210), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(15, 230), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace glim::sg
