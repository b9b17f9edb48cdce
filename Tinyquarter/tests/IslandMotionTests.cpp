/*
 * Checks the island's motion as functions of time: figures arriving and leaving, the reveal and
 * hover values, and the frames computed for a screen. Time is passed in as plain seconds, so no
 * test has to wait. Reveal and hover keep state between calls, which makes the order of steps part
 * of a case. Placement supplies the compact frame from which the shape's frames are worked out.
 */
#include "Tinyquarter/IslandPanel/IslandHover.hpp"
#include "Tinyquarter/IslandPanel/IslandPlacement.hpp"
#include "Tinyquarter/IslandPanel/IslandPose.hpp"
#include "Tinyquarter/IslandPanel/IslandReveal.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace glim::app {
namespace {

using Frame = IslandPose::Frame;

struct PoseCase {
    const char* what;
    std::function<IslandPose(double)> choreography;
    double t;
    // Fields a row leaves out take the defaults of IslandPose and are compared as well.
    IslandPose expected;
};

TEST(IslandPose, RowBoundariesBelongToTheLaterRow) {
    // Many times sit on a border between rows, where the later row must win: at 0.28 the figure
    // already kneels at height 0. Halfway through that fall, at 0.14, the height 0.75 fits 1 −
    // 0.5², slow at first and then faster. A time far past the end holds the last pose.
    const PoseCase cases[] = {
        {"landing before entry", IslandPose::landingArrival, -0.1, IslandPose::initial()},
        {"landing falling", IslandPose::landingArrival, 0.14, {.frame = Frame::descending, .height = 0.75}},
        {"landing touches down",
         IslandPose::landingArrival,
         0.28,
         {.frame = Frame::kneeling, .height = 0, .compression = 0.1, .sparks = 0.0}},
        {"landing stands", IslandPose::landingArrival, 0.60, {.frame = Frame::descending, .height = 0}},
        {"landing idle",
         IslandPose::landingArrival,
         0.72,
         {.frame = Frame::idle, .height = 0, .badgeScale = 0}},
        {"landing settled",
         IslandPose::landingArrival,
         0.96,
         {.frame = Frame::idle, .height = 0, .badgeScale = 1}},
        {"landing crouch",
         IslandPose::landingDeparture,
         0,
         {.frame = Frame::bending, .height = 0, .badgeScale = 1}},
        {"landing launch", IslandPose::landingDeparture, 0.16, {.frame = Frame::launching, .height = 0}},
        {"landing gone", IslandPose::landingDeparture, 0.46, {.frame = Frame::launching, .height = 1}},
        {"walking leans in", IslandPose::walkingArrival, 0, {.x = -24, .frame = Frame::idle, .height = 0}},
        {"walking pause", IslandPose::walkingArrival, 0.3, {.x = -10, .frame = Frame::idle, .height = 0}},
        {"walking east", IslandPose::walkingArrival, 0.8, {.x = -10, .frame = Frame::east, .height = 0}},
        {"walking arrived", IslandPose::walkingArrival, 1.4, {.x = 14, .frame = Frame::idle, .height = 0}},
        {"walking badge",
         IslandPose::walkingArrival,
         1.7,
         {.x = 14, .frame = Frame::idle, .height = 0, .badgeScale = 1}},
        {"walking west", IslandPose::walkingDeparture, 0, {.x = 14, .frame = Frame::west, .height = 0}},
        {"walking back in",
         IslandPose::walkingDeparture,
         0.65,
         {.x = -24, .frame = Frame::idle, .height = 0}},
        {"walking waves",
         IslandPose::walkingDeparture,
         0.85,
         {.x = -9, .waving = true, .frame = Frame::idle, .height = 0}},
        {"walking backs out",
         IslandPose::walkingDeparture,
         1.25,
         {.x = -9, .frame = Frame::idle, .height = 0}},
        {"walking out", IslandPose::walkingDeparture, 1.5, {.x = -24, .frame = Frame::idle, .height = 0}},
        {"walking stays out", IslandPose::walkingDeparture, 9, {.x = -24, .frame = Frame::idle, .height = 0}},
    };
    for (const PoseCase& test : cases) {
        const IslandPose pose = test.choreography(test.t);
        EXPECT_EQ(pose.frame, test.expected.frame) << test.what;
        EXPECT_NEAR(pose.x, test.expected.x, 1e-9) << test.what;
        EXPECT_EQ(pose.waving, test.expected.waving) << test.what;
        EXPECT_NEAR(pose.height, test.expected.height, 1e-9) << test.what;
        EXPECT_NEAR(pose.compression, test.expected.compression, 1e-9) << test.what;
        EXPECT_NEAR(pose.badgeScale, test.expected.badgeScale, 1e-9) << test.what;
        // Presence is compared first, because sparks at 0.0 differ from no sparks, and the values
        // can be read just when both exist.
        EXPECT_EQ(pose.sparks.has_value(), test.expected.sparks.has_value()) << test.what;
        if (pose.sparks && test.expected.sparks) {
            EXPECT_NEAR(*pose.sparks, *test.expected.sparks, 1e-9) << test.what;
        }
    }
    // The badge overshoots on its way out.
    EXPECT_GT(IslandPose::landingArrival(0.86).badgeScale, 1.1);
}

TEST(IslandReveal, StaysWithinItsRangeAndIgnoresAClockGoingBack) {
    IslandReveal reveal;
    // The first call sets the starting time, so nothing has elapsed yet.
    reveal.advance(true, false, 10);
    EXPECT_EQ(reveal.elapsed, 0);
    reveal.advance(true, false, 10.2);
    EXPECT_NEAR(reveal.elapsed, 0.2, 1e-9);
    reveal.advance(true, false, 9);
    EXPECT_NEAR(reveal.elapsed, 0.2, 1e-9);
    reveal.advance(true, false, 20);
    EXPECT_EQ(reveal.elapsed, IslandReveal::full);
    // Hiding runs the same value backwards: 0.1 s after a full 0.48 leaves 0.38.
    reveal.advance(false, false, 20.1);
    EXPECT_NEAR(reveal.elapsed, 0.38, 1e-9);
    reveal.advance(false, false, 30);
    EXPECT_EQ(reveal.elapsed, 0);
    // The second flag skips the animation: the value jumps to its end although no time has passed
    // since the last call.
    reveal.advance(true, true, 30);
    EXPECT_EQ(reveal.elapsed, IslandReveal::full);
    reveal.advance(false, true, 30);
    EXPECT_EQ(reveal.elapsed, 0);
}

TEST(IslandHover, DebouncesThePointerAndSettlesOnItsTarget) {
    IslandHover hover;
    hover.step(true, false, 0);
    hover.step(true, false, 0.07);
    hover.step(false, false, 0.075);
    hover.step(false, false, 0.2);
    EXPECT_EQ(hover.target, 0) << "entering and leaving within 0.08 s never changes the target";
    EXPECT_EQ(hover.expansion, 0);

    hover.step(true, false, 1);
    hover.step(true, false, 1.08);
    EXPECT_EQ(hover.target, 1);
    double now = 1.08;
    // Steps of a sixtieth of a second, at most 120 of them, so a motion that does not settle fails
    // the check below instead of looping on.
    for (int tick = 0; tick < 120 && !hover.atRest(); ++tick) hover.step(true, false, now += 1.0 / 60);
    EXPECT_TRUE(hover.atRest());
    EXPECT_EQ(hover.expansion, 1) << "snaps once close and slow";

    // This step starts the wait for leaving. The next comes 0.09 s later, short of 0.11, and the
    // one after brings the wait to 0.12.
    hover.step(false, false, now += 0.01);
    hover.step(false, false, now += 0.09);
    EXPECT_EQ(hover.target, 1) << "leaving needs 0.11 s";
    hover.step(false, false, now += 0.03);
    EXPECT_EQ(hover.target, 0);
    // Keeps the smallest expansion seen, so a result of exactly 0 shows that the motion got there
    // and did not dip below.
    double lowest = 1;
    for (int tick = 0; tick < 120; ++tick) {
        hover.step(false, false, now += 1.0 / 60);
        lowest = std::min(lowest, hover.expansion);
    }
    EXPECT_EQ(lowest, 0) << "an undershoot stops at 0";
    EXPECT_EQ(hover.velocity, 0);
    EXPECT_TRUE(hover.atRest());

    // Two steps 0.2 s apart outlast the 0.08 s delay. With the second flag set, the expansion is
    // then at 1 without frames in between.
    hover.step(true, true, now += 0.2);
    hover.step(true, true, now += 0.2);
    EXPECT_EQ(hover.expansion, 1);
}

IslandPlacement::ScreenFacts linuxScreen() {
    // 1920 × 1080 with a 30-point panel at the top (y-up: the visible frame ends 30 below).
    return {.frame = {{0, 0}, {1920, 1080}}, .visible = {{0, 0}, {1920, 1050}}};
}

// Without a housing the 94 by 44 frame is centred and hangs 6 below the visible top: x is (1920 −
// 94) / 2 = 913 and y is 1050 − 6 − 44 = 1000. With one, the gap between the top areas decides:
// 822 − 690 = 132 gives a width of 116 centred on 756, its top touching 950. A gap of 112 is
// refused and gets the loose form.
TEST(IslandPlacement, ForScreenHangsBelowTheVisibleTopOrFromAHousing) {
    const struct {
        const char* what;
        IslandPlacement::ScreenFacts screen;
        IslandPlacement expected;
    } cases[] = {
        {"no housing", linuxScreen(), {.compact = {{913, 1000}, {94, 44}}, .attached = false}},
        {"no panel",
         {.frame = {{0, 0}, {1920, 1080}}, .visible = {{0, 0}, {1920, 1080}}},
         {.compact = {{913, 1030}, {94, 44}}, .attached = false}},
        {"second screen",
         {.frame = {{1920, 200}, {1280, 800}}, .visible = {{1920, 200}, {1280, 800}}},
         {.compact = {{2513, 950}, {94, 44}}, .attached = false}},
        {"housing",
         {.frame = {{0, 0}, {1512, 982}},
          .visible = {{0, 0}, {1512, 950}},
          .topInset = 32,
          .topLeftArea = sg::Rect{{0, 950}, {690, 32}},
          .topRightArea = sg::Rect{{822, 950}, {690, 32}}},
         {.compact = {{698, 906}, {116, 44}}, .attached = true}},
        {"housing too narrow",
         {.frame = {{0, 0}, {1512, 982}},
          .visible = {{0, 0}, {1512, 950}},
          .topInset = 32,
          .topLeftArea = sg::Rect{{0, 950}, {700, 32}},
          .topRightArea = sg::Rect{{812, 950}, {700, 32}}},
         {.compact = {{709, 900}, {94, 44}}, .attached = false}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(IslandPlacement::forScreen(test.screen), test.expected) << test.what;
}

// The first argument runs from compact at 0 to expanded at 1; the second is the reveal time,
// complete at 0.48.
TEST(IslandShapeFrame, GrowsFromTheTopEdgeToTheCompactAndExpandedFrames) {
    const IslandPlacement loose = IslandPlacement::forScreen(linuxScreen());
    const IslandPlacement attached{.compact = {{698, 906}, {116, 44}}, .attached = true};
    EXPECT_EQ(islandShapeFrame(0, 0.48, loose), loose.compact);
    EXPECT_EQ(islandShapeFrame(0, 0.48, attached), attached.compact);
    // The expanded frame keeps the compact one's centre 960 and top 1044: 960 − 354 / 2 = 783 and
    // 1044 − 80 = 964. The reveal time makes no difference to it.
    for (const double reveal : {0.0, 0.1, 0.3, 0.48}) {
        EXPECT_EQ(islandShapeFrame(1, reveal, loose), (sg::Rect{{783, 964}, {354, 80}})) << reveal;
    }
    // Never empty: 2 × 1, centred, starting 6 higher than its resting top when not attached.
    EXPECT_EQ(islandShapeFrame(0, 0, loose), (sg::Rect{{959, 1049}, {2, 1}}));
    // The attached shape starts with its top at 950, where it also rests, so it has no 6 to sink.
    EXPECT_EQ(islandShapeFrame(0, 0, attached), (sg::Rect{{755, 949}, {2, 1}}));
    // The growth overshoots and settles.
    EXPECT_GT(islandShapeFrame(0, 0.36, loose).size.width, 94);
    // Starts far above the screen so that the first frame replaces it.
    double top = 1e9;
    for (double reveal = 0; reveal <= 0.48; reveal += 0.02)
        top = std::min(top, islandShapeFrame(0, reveal, loose).maxY());
    EXPECT_EQ(top, loose.compact.maxY()) << "sinks to its resting place";
}

}  // namespace
}  // namespace glim::app
