/*
 * Steps a real SceneView by hand on a ManualClock and checks the state that SceneViewRenderSurface
 * reports at rest, with a clip running and when paused. Time moves through clock->advance() and a
 * frame is drawn by advanceFrame(), so both come before a timing is read.
 */
#include "GlimSceneGraph/Actions/Action.hpp"
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Office/SceneViewRenderSurface.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <memory>

namespace glim::app {
namespace {

using namespace std::chrono_literals;

sg::Texture frame(QColor colour) {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return sg::Texture::fromImage(image);
}

// What the watchdog reads of the real view: a running view with nothing due rests, one with a
// clip running says when its next frame is due.
TEST(SceneViewRenderSurfaceTest, TellsTheWatchdogWhenTheNextFrameIsDue) {
    glim::testing::qtApplication();
    const auto clock = std::make_shared<ManualClock>(Date{});
    const auto scene = std::make_shared<sg::Scene>(sg::Size{40, 40});
    const auto sprite = std::make_shared<sg::SpriteNode>(frame(Qt::red));
    scene->addChild(sprite);
    sg::SceneView view(clock);
    view.resize(80, 80);
    view.present(scene);
    view.show();
    // The surface gets a pointer to `view` and a lambda over the local `scene`, so both must
    // outlive it.
    SceneViewRenderSurface surface(
        {&view, clock, [&] { return scene; }, [] { return false; }, [] { return true; }});
    view.advanceFrame();
    EXPECT_TRUE(surface.state().viewResting);

    sprite->run(
        sg::Action::repeatForever(sg::Action::animate({frame(Qt::red), frame(Qt::blue)}, 0.25, false, false)),
        "clip");
    // 10 ms falls inside the first 0.25 s frame. Blue is due at 0 + 250 ms, not at 10 + 250.
    clock->advance(10ms);
    view.advanceFrame();
    const RenderSurfaceState running = surface.state();
    EXPECT_FALSE(running.viewResting);
    EXPECT_EQ(running.lastRenderTick, 10ms);
    EXPECT_EQ(running.nextFrameDue, 250ms) << "the clip started when it was run, at 0";

    view.setPaused(true);
    EXPECT_FALSE(surface.state().viewResting) << "a paused view is not resting: the watchdog may kick it";
}

}  // namespace
}  // namespace glim::app
