/*
 * Checks when the office's view may render, using a clock and timers moved by hand and a surface
 * that records what it is told. A test edits surface.current, calls requestRender and lets time
 * pass with advance; the pacing answers with calls on the surface and with log lines. A still,
 * visible office gets a short run and then a pause, a moving one keeps running under a repeating
 * watch, and one that cannot be seen is paused. The watch ticks every two seconds and, when a
 * frame is overdue, spends up to three repairs in turn.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "Tinyquarter/Office/OfficeRenderPacing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using sys::LogLevel;

// An office shown at the top right of a 1440 × 900 screen, still, with its view paused.
RenderSurfaceState shownOffice() {
    // All that rendering asks for holds here, so a test can spoil one field and know that this
    // field made the difference.
    RenderSurfaceState state;
    state.officeVisible = true;
    state.hasScene = true;
    state.hasView = true;
    state.viewPresentsScene = true;
    state.viewHidden = false;
    state.viewBounds = RenderSurfaceState::Frame{0, 0, 576, 576};
    state.inWindow = true;
    state.windowVisible = true;
    state.occlusionVisible = true;
    state.onActiveWorkspace = true;
    state.screenName = "Virtual-1";
    state.windowFrame = RenderSurfaceState::Frame{852, 235, 576, 576};
    return state;
}

// Records what the pacing asks of the view; frames come only when the test says so.
struct RecordingSurface final : RenderSurface {
    RenderSurfaceState state() const override { return current; }
    // The flags are written back because the pacing reads them again: the stall line prints them,
    // and the setPaused line depends on whether they changed. A call that changes nothing is
    // recorded too, so a repeated resume shows up in calls.
    void setPaused(bool paused) override {
        current.viewPaused = paused;
        current.scenePaused = paused;
        calls.push_back(paused ? "pause" : "resume");
    }
    // The three repairs leave current alone and bring no frame, so a stall goes on through them
    // until a test calls frame() or changes the state.
    void restartFrames() override { calls.emplace_back("restart frames"); }
    void reinsertView() override { calls.emplace_back("reinsert view"); }
    void representScene() override { calls.emplace_back("re-present scene"); }

    RenderSurfaceState current = shownOffice();
    std::vector<std::string> calls;
};

struct RenderPacingTest : ::testing::Test {
    // Moves the clock and the timers together, so a timer reads the clock of its own moment.
    void advance(double seconds) {
        // Small steps keep the clock close to the moment a timer is due. In advance(8.0) the tick
        // due at 2.0 s reads about 2.0 s; with a single step it would read 8.0 s and report the
        // wrong stall length.
        constexpr double step = 0.01;
        // Subtracting 0.01 over and over leaves a tiny rounding rest, so the loop stops at 1e-9
        // and not at zero.
        for (double left = seconds; left > 1e-9; left -= step) {
            const double now = std::min(step, left);
            // The clock goes first, so a timer that fires in this step already sees the end of the
            // step.
            clock->advance(std::chrono::nanoseconds(static_cast<long long>(now * 1e9)));
            timers.advance(now);
        }
    }
    void frame() { surface.current.lastRenderTick = clock->monotonic(); }
    std::vector<std::string> lines() const { return log.messages(LogLevel::notice); }
    std::vector<std::string> stallLines() const {
        std::vector<std::string> found;
        for (const std::string& line : lines())
            if (line.starts_with("stall:")) found.push_back(line);
        return found;
    }

    glim::testing::CapturedLog log{"render"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{});
    desktop::ManualUiTimers timers;
    RecordingSurface surface;
    // Built on surface, timers and clock, so it must stay declared after them: members are built
    // in this order and destroyed in reverse.
    OfficeRenderPacing pacing{surface, timers, clock};
};

TEST_F(RenderPacingTest, ASecondChangeWithinTheFrameWindowKeepsTheViewRunningUntilItsOwnWindowEnds) {
    pacing.requestRender();
    EXPECT_FALSE(surface.current.viewPaused);
    advance(0.03);
    pacing.requestRender();
    // The requests came at 0 and 0.03 s. At 0.06 s the first pulse would be over, yet the view
    // still runs; at 0.09 s the second pulse has ended as well.
    advance(0.03);
    EXPECT_FALSE(surface.current.viewPaused) << "the first pulse's pause was cancelled";
    advance(0.03);
    EXPECT_TRUE(surface.current.viewPaused);
    EXPECT_TRUE(surface.current.scenePaused);
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"resume", "resume", "pause"}));
    EXPECT_FALSE(pacing.isContinuous());
}

TEST_F(RenderPacingTest, AnOfficeThatCannotBeSeenNeverRuns) {
    struct Case {
        const char* name;
        void (*change)(RenderSurfaceState&);
    };
    // Most rows spoil a single field of a shown office. The last one also sets motion, to show
    // that motion does not outweigh being hidden.
    const Case cases[] = {
        {"office hidden", [](RenderSurfaceState& s) { s.officeVisible = false; }},
        {"no scene", [](RenderSurfaceState& s) { s.hasScene = false; }},
        {"no view", [](RenderSurfaceState& s) { s.hasView = false; }},
        {"not in a window", [](RenderSurfaceState& s) { s.inWindow = false; }},
        {"window hidden", [](RenderSurfaceState& s) { s.windowVisible = false; }},
        {"window covered or minimised", [](RenderSurfaceState& s) { s.occlusionVisible = false; }},
        {"view hidden", [](RenderSurfaceState& s) { s.viewHidden = true; }},
        {"no width", [](RenderSurfaceState& s) { s.viewBounds->width = 0; }},
        {"no height", [](RenderSurfaceState& s) { s.viewBounds->height = 0; }},
        {"moving but hidden",
         [](RenderSurfaceState& s) {
             s.sceneMotion = true;
             s.officeVisible = false;
         }},
    };
    for (const Case& c : cases) {
        // Each row gets its own surface, timers and pacing, so no pending pause or recorded call
        // carries over to the next.
        RecordingSurface hidden;
        c.change(hidden.current);
        desktop::ManualUiTimers ownTimers;
        OfficeRenderPacing own(hidden, ownTimers, clock);
        own.requestRender();
        // 0.1 s outlasts a pulse. Had the first request started one, a resume and a delayed pause
        // would stand among the calls.
        ownTimers.advance(0.1);
        own.requestRender();
        EXPECT_EQ(hidden.calls, (std::vector<std::string>{"pause", "pause"})) << c.name;
        EXPECT_FALSE(own.isContinuous()) << c.name;
    }
}

TEST_F(RenderPacingTest, MotionRunsTheViewUntilTheNextRequestThenOnePulse) {
    surface.current.sceneMotion = true;
    pacing.requestRender();
    EXPECT_TRUE(pacing.isContinuous());
    advance(1.0);
    EXPECT_FALSE(surface.current.viewPaused);
    surface.current.sceneMotion = false;
    // This request reads that the motion has ended and turns the open run into one pulse, which is
    // over within 0.06 s.
    pacing.requestRender();
    EXPECT_FALSE(pacing.isContinuous());
    advance(0.06);
    EXPECT_TRUE(surface.current.viewPaused);
    advance(1.0);
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"resume", "resume", "pause"}));
    // The pause line is written only when the view's pause actually changes.
    std::vector<std::string> pauseLines;
    for (const std::string& line : lines())
        if (line.starts_with("setPaused")) pauseLines.push_back(line);
    // Three setPaused calls give two lines, because the second resume met a view that was already
    // running.
    EXPECT_EQ(pauseLines, (std::vector<std::string>{"setPaused false", "setPaused true"}));
}

TEST_F(RenderPacingTest, AStallIsKickedOnceAndARevivalIsLogged) {
    surface.current.sceneMotion = true;
    pacing.requestRender();
    advance(0.4);
    frame();
    // The tick comes 2.0 s after the request and 1.6 s after the frame at 0.4 s. Its first line
    // still says stage=0, since it is written before the kick raises the stage.
    advance(1.6);
    EXPECT_EQ(stallLines(), (std::vector<std::string>{
                                "stall: no frame for 1.6s viewPaused=false scenePaused=false gate=true "
                                "occlusionVisible=true screen=Virtual-1 viewScene=true stage=0",
                                "stall: kick 1 — pause/unpause"}));
    EXPECT_EQ(surface.calls.back(), "restart frames");
    EXPECT_EQ(pacing.stallKickStage(), 1);
    // The frame lands at 3.9 s, so the tick at 4.0 s finds it 0.1 s old and takes the stage back
    // to 0.
    advance(1.9);
    frame();
    advance(0.1);
    EXPECT_EQ(stallLines().back(), "stall: revived after kick stage 1");
    EXPECT_EQ(pacing.stallKickStage(), 0);
    advance(2.0);
    // Two lines from the first stall, one for the revival and two from the new stall, which the
    // tick at 6.0 s finds.
    EXPECT_EQ(stallLines().size(), 5u) << "a frame 2 s ago at the next tick is a new stall";
    EXPECT_EQ(stallLines().back(), "stall: kick 1 — pause/unpause");
}

TEST_F(RenderPacingTest, AStallIsMeasuredFromWhenTheNextFrameIsDue) {
    surface.current.sceneMotion = true;
    pacing.requestRender();
    frame();
    // The ticks at 2.0 and 4.0 s fall before the due time of 4.4 s and stay silent; the one at 6.0
    // s finds the frame 1.6 s late. Counted from the last frame, the first tick would already
    // report a stall.
    surface.current.nextFrameDue = clock->monotonic() + std::chrono::milliseconds(4400);
    advance(4.1);
    EXPECT_TRUE(stallLines().empty()) << "asleep until its next change, 4.4 s on";
    advance(2.0);
    ASSERT_EQ(stallLines().size(), 2u) << "the due frame is 1.6 s late";
    EXPECT_TRUE(stallLines().front().starts_with("stall: no frame for 1.6s")) << stallLines().front();

    // nextFrameDue still lies in the past here, so resting has to outweigh it.
    surface.current.viewResting = true;
    advance(10);
    EXPECT_EQ(stallLines().back(), "stall: revived after kick stage 1") << "with nothing due it cannot stall";
    EXPECT_EQ(pacing.stallKickStage(), 0);
}

TEST_F(RenderPacingTest, ALongStallSpendsTheThreeKicksThenOnlyLogs) {
    surface.current.sceneMotion = true;
    pacing.requestRender();
    // Drops the resume of the first request, which leaves only the calls made by the repairs.
    surface.calls.clear();
    // No frame was ever drawn, so the silence counts from the start of the run. The ticks at 2, 4
    // and 6 s log and kick; the one at 8 s finds stage 3 and only logs.
    advance(8.0);
    EXPECT_EQ(
        stallLines(),
        (std::vector<std::string>{
            "stall: no frame for 2.0s viewPaused=false scenePaused=false gate=true occlusionVisible=true "
            "screen=Virtual-1 viewScene=true stage=0",
            "stall: kick 1 — pause/unpause",
            "stall: no frame for 4.0s viewPaused=false scenePaused=false gate=true occlusionVisible=true "
            "screen=Virtual-1 viewScene=true stage=1",
            "stall: kick 2 — reattach view to window",
            "stall: no frame for 6.0s viewPaused=false scenePaused=false gate=true occlusionVisible=true "
            "screen=Virtual-1 viewScene=true stage=2",
            "stall: kick 3 — re-present scene",
            "stall: no frame for 8.0s viewPaused=false scenePaused=false gate=true occlusionVisible=true "
            "screen=Virtual-1 viewScene=true stage=3",
        }));
    // The third kick pauses the view and the next request runs it again while the scene moves.
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"restart frames", "reinsert view", "resume",
                                                       "re-present scene", "pause", "resume"}));
    EXPECT_TRUE(pacing.isContinuous());
    surface.calls.clear();
    advance(4.0);
    EXPECT_TRUE(surface.calls.empty()) << "the repairs are spent";
    // Seven lines up to 8 s, then one for each of the ticks at 10 and 12 s.
    EXPECT_EQ(stallLines().size(), 9u) << "one line per tick while the stall lasts";

    surface.current.sceneMotion = false;
    // Ending the run clears the stage without a line: the count stays at nine, so no revival is
    // claimed.
    pacing.requestRender();
    advance(2.0);
    EXPECT_EQ(pacing.stallKickStage(), 0) << "a view that is not meant to run cannot stall";
    EXPECT_EQ(stallLines().size(), 9u);
}

TEST_F(RenderPacingTest, OnlyAViewMeantToRunIsWatched) {
    const std::vector<double> watched{OfficeRenderPacing::watchdogInterval};
    pacing.requestRender();
    advance(1.0);
    EXPECT_TRUE(timers.repeatingIntervals().empty()) << "a still office keeps no timer";

    surface.current.sceneMotion = true;
    pacing.requestRender();
    EXPECT_EQ(timers.repeatingIntervals(), watched);

    // The scene still moves, so it is the hiding alone that ends the watch.
    surface.current.officeVisible = false;
    pacing.requestRender();
    EXPECT_TRUE(timers.repeatingIntervals().empty()) << "a hidden office keeps no timer";
    advance(10);
    EXPECT_TRUE(stallLines().empty());
}

TEST_F(RenderPacingTest, AWatchThatFindsTheViewStillStopsAfterItsTick) {
    surface.current.sceneMotion = true;
    pacing.requestRender();
    advance(5.0);
    ASSERT_EQ(pacing.stallKickStage(), 2);
    // The third kick re-presents a scene that no longer moves: the watch ends with that tick.
    surface.current.sceneMotion = false;
    // Goes just past the tick at 6.0 s. That tick logs the third kick, and the request that
    // follows the repair finds no motion, ends the run and puts the stage back to 0.
    advance(1.01);
    EXPECT_EQ(stallLines().back(), "stall: kick 3 — re-present scene");
    EXPECT_TRUE(timers.repeatingIntervals().empty());
    EXPECT_EQ(pacing.stallKickStage(), 0);
}

TEST_F(RenderPacingTest, AStallWithoutASceneSkipsTheThirdRepair) {
    surface.current.sceneMotion = true;
    pacing.requestRender();
    surface.calls.clear();
    advance(4.0);
    // No request follows, so the run and its watch go on. The tick at 6.0 s still logs the kick
    // and raises the stage to 3, but the surface is not asked for a scene it does not have.
    surface.current.hasScene = false;
    advance(2.0);
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"restart frames", "reinsert view", "resume"}));
    EXPECT_EQ(stallLines().back(), "stall: kick 3 — re-present scene");
    EXPECT_EQ(pacing.stallKickStage(), 3);
}

TEST_F(RenderPacingTest, TheSameDecisionIsLoggedOnce) {
    pacing.requestRender();
    pacing.requestRender();
    // A default state has neither view bounds nor a window frame, which the line prints as "-".
    // Four requests thus give two lines, one for each distinct decision.
    surface.current = RenderSurfaceState{};
    pacing.requestRender();
    pacing.requestRender();
    std::vector<std::string> decisions;
    for (const std::string& line : lines())
        if (line.starts_with("visible=")) decisions.push_back(line);
    EXPECT_EQ(decisions,
              (std::vector<std::string>{
                  "visible=true scene=true motion=false win=true winVisible=true occlusionVisible=true "
                  "onActiveSpace=true screen=true viewHidden=false viewSize={576, 576} "
                  "frame={{852, 235}, {576, 576}} gate=true",
                  "visible=false scene=false motion=false win=false winVisible=false occlusionVisible=false "
                  "onActiveSpace=false screen=false viewHidden=true viewSize=- frame=- gate=false",
              }));
}

TEST_F(RenderPacingTest, TheOverrideAnswersForTheView) {
    surface.current.inWindow = false;
    surface.current.windowFrame.reset();
    EXPECT_FALSE(pacing.surfaceAvailable());
    bool answer = true;
    // The lambda holds answer by reference, so changing the local below changes the reply without
    // setting the override again.
    pacing.setAvailabilityOverride([&] { return answer; });
    EXPECT_TRUE(pacing.surfaceAvailable()) << "even for a view without a window";
    pacing.requestRender();
    EXPECT_FALSE(surface.current.viewPaused);

    // The opposite case: the view could be seen, but the override says no and wins.
    surface.current = shownOffice();
    answer = false;
    EXPECT_FALSE(pacing.surfaceAvailable());
    pacing.requestRender();
    EXPECT_TRUE(surface.current.viewPaused);

    answer = true;
    surface.current.hasView = false;
    EXPECT_FALSE(pacing.surfaceAvailable()) << "no view, nothing to render";
}

}  // namespace
}  // namespace glim::app
