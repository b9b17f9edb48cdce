/*
 * Runs an IslandController against a manual clock, manual timers, a panel that records calls and a
 * stub live driver, so that time passes only when a test says so. A test calls make first, because
 * the controller and the panel pointer are null until then, feeds in a snapshot and advances time.
 * It then reads the panel's state, the view's pose and the controller's tick interval. The
 * controller reaches the screen, the pointer, the office flag and the motion setting through
 * callbacks that read the fixture's fields, so a test changes the surroundings by assigning to
 * them.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/IslandPanel/IslandController.hpp"
#include "Tinyquarter/IslandPanel/IslandView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>

namespace glim::app {
namespace {

using Mode = IslandPreferences::Mode;

// Keeps a real IslandView but replaces the window around it with plain fields, so layout and poses
// are the real ones while showing, hiding and moving just leave a trace.
class RecordingPanel final : public IslandPanel {
public:
    RecordingPanel(std::shared_ptr<const Clock> clock, std::shared_ptr<AgentIconRenderer> art)
        : view_(std::move(art), std::move(clock)) {}
    IslandView& view() override { return view_; }
    bool isShown() const override { return shown; }
    void orderFront() override {
        shown = true;
        ++fronts;
    }
    void orderOut() override { shown = false; }
    sg::Rect frame() const override { return frame_; }
    // Counts calls even when the rectangle is the same as before, which is how a test can tell
    // that a resting controller stops setting the frame.
    void setFrame(const sg::Rect& frame) override {
        frame_ = frame;
        ++frames;
    }
    void setIgnoresMouse(bool ignores) override { ignoresMouse = ignores; }

    bool shown = false;
    bool ignoresMouse = false;
    int fronts = 0;
    int frames = 0;

private:
    IslandView view_;
    sg::Rect frame_{};
};

// Accepts each request and stays open unless a test changes its state, so the live notification
// can take the place of the panel.
class StubDriver final : public IslandLiveDriver {
public:
    IslandLiveState currentState() const override { return state; }
    bool request(const IslandContentState& sent) override {
        requests.push_back(sent);
        return true;
    }
    void end() override { ++ends; }
    IslandLiveState state = IslandLiveState::open;
    std::vector<IslandContentState> requests;
    int ends = 0;
};

class IslandControllerTest : public ::testing::Test {
public:
    // Qt needs its application object before the first widget is constructed, and make constructs
    // the view.
    IslandControllerTest() { glim::testing::qtApplication(); }

    // Without `art` the character is a still placeholder.
    void make(IslandPreferences preferences = {.mode = Mode::always}, bool withLive = false,
              std::shared_ptr<AgentIconRenderer> art = nullptr) {
        auto recording = std::make_unique<RecordingPanel>(clock, std::move(art));
        // Ownership moves into the controller below, so the plain pointer is taken first. It is
        // valid as long as that controller lives; a further call to make replaces both.
        panel = recording.get();
        std::unique_ptr<IslandLiveActivity> live;
        if (withLive) live = std::make_unique<IslandLiveActivity>(driver, "org.glimagents.glimagents");
        // The callbacks capture the fixture and read its fields when called, so an assignment made
        // after this point still reaches the controller.
        controller = std::make_unique<IslandController>(IslandController::Dependencies{
            .renderer = nullptr,
            .officeInView = [this] { return officeInView; },
            .panel = std::move(recording),
            .live = std::move(live),
            .preferences = preferences,
            .clock = clock,
            .timers = &timers,
            .screen = [this] { return screen; },
            .pointer = [this] { return pointer; },
            .reduceMotion = [this] { return reduceMotion; },
        });
        controller->onOpen = [this](const RevealTarget& target) { opened.push_back(target); };
    }

    // Time and timers move together.
    void advance(double seconds) {
        // Small steps let timers with short delays fire near their proper time instead of all at
        // the end. The 1e-9 in the loop absorbs rounding in the running sum: 0.1 s takes 24 steps
        // and not a 25th.
        const double step = 1.0 / 240;
        for (double gone = 0; gone + 1e-9 < seconds; gone += step) {
            // The clock moves before the timers, so a callback that fires in this step already
            // reads the new time.
            clock->advance(std::chrono::nanoseconds(static_cast<long long>(step * 1e9)));
            timers.advance(step);
        }
    }

    static SessionID session(const std::string& native) { return {HarnessID{"codex"}, native}; }
    // Request times count up from 10 in the order given, so the first id is the oldest request.
    // Each request gets a session of its own, "s-" and the id, which the tests later expect in the
    // reveal target.
    Snapshot waiting(std::vector<std::string> approvals) const {
        Snapshot snapshot;
        double at = 10;
        for (const std::string& id : approvals) {
            snapshot.approvals.push_back(ApprovalRequest{
                .id = {id}, .session = session("s-" + id), .operation = "ls", .requestedAt = Date{at++}});
        }
        return snapshot;
    }
    // Empty when the view holds no activity, so a comparison with a request's id fails cleanly
    // instead of reading through nothing.
    std::optional<IslandActivity::ID> shownID() const {
        const auto& activity = panel->view().activity();
        return activity ? std::optional(activity->id) : std::nullopt;
    }
    static IslandActivity::ID request(const std::string& id) {
        return {IslandActivity::ID::Request{{ApprovalID{id}}}};
    }
    // An idle agent whose last turn completed `at`.
    static SharedValue<Agent> completedAgent(const std::string& native, double at) {
        // The agent is idle and its creation date is fixed at 1, so two agents made with the same
        // name differ just in when their last turn completed.
        Agent made(SessionInfo{.id = session(native)}, HarnessID{"codex"}, SpriteVariantID{"v-" + native},
                   AgentState{AgentState::Idle{}}, Date{1});
        made.liveTurnBoundary = Agent::TurnBoundary{Agent::TurnBoundary::Completed{Date{at}}};
        return made;
    }
    // What the window system tells the view as the pointer crosses its edge.
    void pointerMovesTo(sg::Point to) {
        // Judged by the frame the panel has at this moment, so the same point can be outside the
        // compact panel and inside the expanded one.
        const bool inside = panel->frame().contains(to);
        // Set before the event goes out: sendEvent delivers at once, and the event's own points
        // are zero, so a handler can learn the real position only through the pointer callback.
        pointer = to;
        if (inside) {
            QEnterEvent enter{QPointF(), QPointF(), QPointF()};
            QCoreApplication::sendEvent(&panel->view(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&panel->view(), &leave);
        }
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
    // The controller holds a plain pointer to this. Standing before the controller in the class,
    // it is destroyed after it.
    desktop::ManualUiTimers timers;
    std::shared_ptr<StubDriver> driver = std::make_shared<StubDriver>();
    RecordingPanel* panel = nullptr;
    std::unique_ptr<IslandController> controller;
    bool officeInView = false;
    bool reduceMotion = false;
    std::optional<IslandPlacement::ScreenFacts> screen =
        IslandPlacement::ScreenFacts{.frame = {{0, 0}, {1920, 1080}}, .visible = {{0, 0}, {1920, 1080}}};
    sg::Point pointer{0, 0};
    std::vector<RevealTarget> opened;
};

TEST_F(IslandControllerTest, ShowsAfterAShortHoldGrowsToItsCompactFrameAndThenRests) {
    make();
    controller->applySnapshot(waiting({"a1"}));
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(controller->tickInterval(), IslandController::holdPoll);
    advance(0.3);
    EXPECT_FALSE(panel->shown) << "held for 0.35 s";
    advance(0.1);
    EXPECT_TRUE(panel->shown);
    EXPECT_EQ(controller->tickInterval(), IslandController::frameTick);
    advance(2);
    // Centred on the 1920 wide screen: 913 plus half of 94 is 960. The far edge, 1030 plus 44, is
    // 1074, which is 6 short of the screen's 1080.
    EXPECT_EQ(panel->frame(), (sg::Rect{{913, 1030}, {94, 44}}));
    EXPECT_EQ(controller->tickInterval(), std::nullopt) << "no timer at rest";
    EXPECT_EQ(timers.armedCount(), 0u);
    const int frames = panel->frames;
    controller->applySnapshot(waiting({"a1"}));
    advance(1);
    EXPECT_EQ(panel->frames, frames) << "the frame is set only when it changes";
    EXPECT_EQ(controller->tickInterval(), std::nullopt) << "a snapshot that changes nothing starts nothing";
}

// The second spent with the office in view does not count towards the hold. Once the office is
// gone the full hold has to pass, so the panel is still hidden after 0.3 s and shown after 0.5 s.
TEST_F(IslandControllerTest, AutomaticWaitsWhileTheOfficeIsInView) {
    make({.mode = Mode::automatic});
    officeInView = true;
    controller->applySnapshot(waiting({"a1"}));
    advance(1);
    EXPECT_FALSE(panel->shown);
    officeInView = false;
    // Assigning the flag tells the controller nothing, so the test asks it to look again.
    controller->evaluate();
    advance(0.3);
    EXPECT_FALSE(panel->shown);
    advance(0.2);
    EXPECT_TRUE(panel->shown);
}

// The activity is identified by its oldest request. When a2 joins a1, the id stays and just the
// count grows; when a1 is answered, a2 becomes the oldest and so a new activity, although it was
// already being counted.
TEST_F(IslandControllerTest, TheSameOldestRequestRefreshesAndANewOneEntersAtOnce) {
    make();
    controller->applySnapshot(waiting({"a1"}));
    advance(3);
    ASSERT_EQ(shownID(), request("a1"));
    controller->applySnapshot(waiting({"a1", "a2"}));
    EXPECT_EQ(panel->view().activity()->count, 2);
    controller->evaluate();
    EXPECT_EQ(panel->view().pose().frame, IslandPose::Frame::idle) << "no new entrance";

    controller->applySnapshot(waiting({"a2"}));
    EXPECT_EQ(shownID(), request("a2"));
    EXPECT_EQ(panel->view().pose().frame, IslandPose::Frame::descending) << "its arrival plays at once";
    // At the very start of the entrance the height may still be exactly 1, hence the tolerance.
    // After another 0.1 s it must be truly below 1.
    EXPECT_LT(panel->view().pose().height, 1.0 + 1e-9);
    advance(0.1);
    EXPECT_LT(panel->view().pose().height, 1.0) << "no 0.24 s delay";
}

TEST_F(IslandControllerTest, AnAnsweredRequestLeavesAndNothingTicksAfterwards) {
    make();
    controller->applySnapshot(waiting({"a1"}));
    advance(3);
    controller->applySnapshot(Snapshot{});
    EXPECT_TRUE(panel->ignoresMouse) << "presses are dropped while it leaves";
    advance(0.5);
    EXPECT_TRUE(panel->shown) << "the shape collapses over 0.48 s after the departure";
    advance(0.6);
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(controller->tickInterval(), std::nullopt);
    EXPECT_EQ(timers.activeCount(), 0u);
}

// Having played once, the arrival of a1 is remembered while the panel is hidden. When it returns,
// the pose is idle and the badge at full scale soon after the hold, with no descent.
TEST_F(IslandControllerTest, ARequestShownAgainDoesNotReplayItsArrival) {
    make({.mode = Mode::automatic});
    controller->applySnapshot(waiting({"a1"}));
    advance(3);
    officeInView = true;
    controller->officeViewChanged();
    EXPECT_TRUE(panel->ignoresMouse) << "the office in view sends it away";
    advance(2);
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(controller->tickInterval(), std::nullopt) << "it waits for the office to leave view, not polls";
    officeInView = false;
    controller->officeViewChanged();
    // The hold runs again.
    advance(0.8);
    ASSERT_TRUE(panel->shown);
    EXPECT_EQ(panel->view().pose().frame, IslandPose::Frame::idle);
    EXPECT_EQ(panel->view().pose().badgeScale, 1);
}

TEST_F(IslandControllerTest, ThePointerMustRestBeforeItExpandsAndAClickOpensTheRequest) {
    make();
    controller->applySnapshot(waiting({"a1"}));
    advance(3);
    ASSERT_EQ(controller->tickInterval(), std::nullopt);
    // This point lies inside the compact frame, which spans 913 to 1007 across and 1030 to 1074 in
    // the other direction.
    pointerMovesTo({960, 1050});
    advance(0.07);
    EXPECT_EQ(panel->frame().size.width, 94);
    advance(1);
    // Growing keeps the centre and the far edge: 783 plus half of 354 is again 960, and 994 plus
    // 80 is again 1074.
    EXPECT_EQ(panel->frame(), (sg::Rect{{783, 994}, {354, 80}}));
    EXPECT_EQ(controller->tickInterval(), IslandController::pointerPoll)
        << "expanded, it looks for a pointer that may leave under a window opened over it";
    EXPECT_FALSE(panel->view().actionButton().isHidden());
    panel->view().actionButton().click();
    ASSERT_EQ(opened.size(), 1u);
    // The target names the session along with the request, so opening it leads to this one
    // approval and not merely to the agent.
    EXPECT_EQ(opened[0], (RevealTarget{session("s-a1"), PendingRequestID{ApprovalID{"a1"}}}));

    pointerMovesTo({0, 0});
    advance(1);
    EXPECT_EQ(panel->frame().size.width, 94);
    EXPECT_EQ(controller->tickInterval(), std::nullopt);
}

TEST_F(IslandControllerTest, ReducedMotionJumpsAndRestsWithoutATimer) {
    reduceMotion = true;
    make();
    controller->applySnapshot(waiting({"a1"}));
    advance(0.4);
    ASSERT_TRUE(panel->shown);
    // Just past the hold the pose is already the resting one, so there is no entrance at all.
    EXPECT_EQ(panel->view().pose(), IslandPose::rest());
    EXPECT_EQ(panel->frame(), (sg::Rect{{913, 1030}, {94, 44}}));
    EXPECT_EQ(controller->tickInterval(), std::nullopt);
    pointerMovesTo({960, 1050});
    advance(0.1);
    EXPECT_EQ(panel->frame(), (sg::Rect{{783, 994}, {354, 80}})) << "the pointer expands it without a spring";
    // Assigned directly, without the leave event that pointerMovesTo would send, so just the
    // pointer poll of the expanded panel can notice the change.
    pointer = {0, 0};
    advance(0.3);
    EXPECT_EQ(panel->frame(), (sg::Rect{{913, 1030}, {94, 44}}))
        << "a pointer gone unseen is found by looking";
    EXPECT_EQ(controller->tickInterval(), std::nullopt);
    controller->applySnapshot(Snapshot{});
    EXPECT_FALSE(panel->shown) << "gone at once";
}

TEST_F(IslandControllerTest, AtRestTheIdleLoopWakesItOncePerImageAndReducedMotionNotAtAll) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        reduceMotion = reduced;
        // Real art is needed here. With the still placeholder there is no next image to wait for,
        // and the controller would rest without a timer. Each pass builds a new controller and
        // panel after the motion setting has been chosen.
        make({.mode = Mode::always}, false, std::make_shared<AgentIconRenderer>(testing::projectRenderer()));
        controller->applySnapshot(waiting({"a1"}));
        advance(3);
        ASSERT_TRUE(panel->shown);
        EXPECT_TRUE(timers.repeatingIntervals().empty());
        if (reduced) {
            EXPECT_EQ(controller->tickInterval(), std::nullopt) << "the loop stands still";
            continue;
        }
        // At rest the loop uses a single one-shot timer for the next image in place of a repeating
        // tick, which keeps wake-ups few.
        ASSERT_EQ(timers.pendingDelays().size(), 1u);
        EXPECT_LE(timers.pendingDelays()[0], 0.301) << "no sooner than the next image";
        // An image lasts three frame numbers, so the whole-number division gives the image's
        // index. At 0.3 s per image, 0.9 s moves that index on by 3.
        const int image = panel->view().frameNumber() / 3;
        advance(0.9);
        EXPECT_EQ(panel->view().frameNumber() / 3, image + 3) << "three images in 0.9 s";
        EXPECT_TRUE(timers.repeatingIntervals().empty());
    }
}

TEST_F(IslandControllerTest, AtRestItFollowsAScreenChangeWhenTold) {
    make();
    controller->applySnapshot(waiting({"a1"}));
    advance(3);
    screen = IslandPlacement::ScreenFacts{.frame = {{1920, 0}, {1280, 1024}},
                                          .visible = {{1920, 0}, {1280, 1024}}};
    advance(5);
    EXPECT_EQ(panel->frame(), (sg::Rect{{913, 1030}, {94, 44}})) << "nothing polls the screen";
    controller->screensChanged();
    // The same placement on the second screen: its centre is 1920 plus 640, or 2560, less 47 gives
    // 2513; and 1024 less the gap of 6 and the height of 44 gives 974. No time is advanced, so the
    // move happens within the call.
    EXPECT_EQ(panel->frame(), (sg::Rect{{2513, 974}, {94, 44}}));
    EXPECT_EQ(controller->tickInterval(), std::nullopt);
}

TEST_F(IslandControllerTest, AHeldTurnRestsWithOneWakeAtItsEndAndThenLeaves) {
    make({.mode = Mode::always, .events = {IslandEvent::completed}});
    Snapshot snapshot;
    snapshot.agents = {completedAgent("a", 5)};
    controller->applySnapshot(snapshot);
    // The same agent reports a later completion, 50 instead of 5, and after this the feed has to
    // hold a turn.
    snapshot.agents = {completedAgent("a", 50)};
    controller->applySnapshot(snapshot);
    ASSERT_TRUE(controller->feed().turn);
    // The end of the turn is given in seconds of the monotonic clock, so the time left comes from
    // that clock and not from a date.
    const double left =
        controller->feed().turn->until - std::chrono::duration<double>(clock->monotonic()).count();
    advance(3);
    ASSERT_TRUE(panel->shown);
    EXPECT_EQ(timers.armedCount(), 1u) << "a single wake when the turn ends";
    EXPECT_EQ(timers.repeatingIntervals(), std::vector<double>{});
    // Stops about 10 ms before the end, and the next advance crosses it. Advancing rounds up to
    // whole steps of about 4.2 ms, which is less than that margin, so the first check cannot
    // overshoot.
    advance(left - 3 - 0.01);
    EXPECT_FALSE(panel->ignoresMouse);
    advance(0.02);
    EXPECT_TRUE(panel->ignoresMouse) << "the turn over, it leaves";
    advance(2);
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(timers.armedCount(), 0u);
}

// Without a screen there is nowhere to place the panel, and the controller sets no timer to look
// for one.
TEST_F(IslandControllerTest, NoScreenTearsItDown) {
    make();
    screen.reset();
    controller->applySnapshot(waiting({"a1"}));
    advance(1);
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(controller->tickInterval(), std::nullopt);
}

// While the live notification stands in, the panel stays hidden even after the hold, and the
// controller ticks at the slower hold interval. The change of coverage is reported once for the
// one snapshot.
TEST_F(IslandControllerTest, TheLiveNotificationKeepsThePanelHiddenUnlessSwitchedOff) {
    make({.mode = Mode::always, .useLiveActivities = true}, true);
    std::vector<std::set<PendingRequestID>> coverage;
    controller->onCoverageChange = [&](const std::set<PendingRequestID>& covered) {
        coverage.push_back(covered);
    };
    controller->applySnapshot(waiting({"a1"}));
    advance(1);
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(driver->requests.size(), 1u);
    EXPECT_EQ(controller->tickInterval(), IslandController::holdSeconds);
    ASSERT_EQ(coverage.size(), 1u);

    // The route it published opens the request; another does nothing.
    controller->openActivityURL("org.glimagents.glimagents://review/other");
    EXPECT_TRUE(opened.empty());
    controller->openActivityURL(driver->requests[0].url);
    ASSERT_EQ(opened.size(), 1u);

    // Switching the live notification off ends it and hands the same waiting request to the panel,
    // which appears after the hold.
    controller->applyPreferences({.mode = Mode::always, .useLiveActivities = false});
    advance(0.5);
    EXPECT_TRUE(panel->shown);
    EXPECT_EQ(driver->ends, 1);

    controller->tearDown();
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(controller->tickInterval(), std::nullopt);
}

TEST_F(IslandControllerTest, OffOrAnUnavailableOwnerTearsDown) {
    make();
    controller->applySnapshot(waiting({"a1"}));
    advance(3);
    Snapshot busy = waiting({"a1"});
    // The request is still waiting, yet the panel goes at once and without a departure, since no
    // time is advanced before the check.
    busy.ownerStatus = OwnerStatus::busy;
    controller->applySnapshot(busy);
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(controller->tickInterval(), std::nullopt);
    controller->applyPreferences({.mode = Mode::off});
    // This snapshot no longer has the busy status, so the mode alone has to keep the panel down.
    controller->applySnapshot(waiting({"a1"}));
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(controller->tickInterval(), std::nullopt);
}

}  // namespace
}  // namespace glim::app
