#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/IslandPanel/IslandController.hpp"
#include "Tinyquarter/IslandPanel/IslandView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Mode = IslandPreferences::Mode;

class RecordingPanel final : public IslandPanel {
public:
    explicit RecordingPanel(std::shared_ptr<const Clock> clock) : view_(nullptr, std::move(clock)) {}
    IslandView& view() override { return view_; }
    bool isShown() const override { return shown; }
    void orderFront() override {
        shown = true;
        ++fronts;
    }
    void orderOut() override { shown = false; }
    sg::Rect frame() const override { return frame_; }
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
    IslandControllerTest() { glim::testing::qtApplication(); }

    void make(IslandPreferences preferences = {.mode = Mode::always}, bool withLive = false) {
        auto recording = std::make_unique<RecordingPanel>(clock);
        panel = recording.get();
        std::unique_ptr<IslandLiveActivity> live;
        if (withLive) live = std::make_unique<IslandLiveActivity>(driver, "org.glimagents.glimagents");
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
        const double step = 1.0 / 240;
        for (double gone = 0; gone + 1e-9 < seconds; gone += step) {
            clock->advance(std::chrono::nanoseconds(static_cast<long long>(step * 1e9)));
            timers.advance(step);
        }
    }

    static SessionID session(const std::string& native) { return {HarnessID{"codex"}, native}; }
    Snapshot waiting(std::vector<std::string> approvals) const {
        Snapshot snapshot;
        double at = 10;
        for (const std::string& id : approvals) {
            snapshot.approvals.push_back(
                ApprovalRequest{.id = {id}, .session = session("s-" + id), .operation = "ls", .requestedAt = Date{at++}});
        }
        return snapshot;
    }
    std::optional<IslandActivity::ID> shownID() const {
        const auto& activity = panel->view().activity();
        return activity ? std::optional(activity->id) : std::nullopt;
    }
    static IslandActivity::ID request(const std::string& id) { return {IslandActivity::ID::Request{{ApprovalID{id}}}}; }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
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
    EXPECT_EQ(panel->frame(), (sg::Rect{{913, 1030}, {94, 44}}));
    EXPECT_EQ(controller->tickInterval(), IslandController::restingTick) << "no frame rate at rest";
    const int frames = panel->frames;
    advance(1);
    EXPECT_EQ(panel->frames, frames) << "the frame is set only when it changes";
}

TEST_F(IslandControllerTest, AutomaticWaitsWhileTheOfficeIsInView) {
    make({.mode = Mode::automatic});
    officeInView = true;
    controller->applySnapshot(waiting({"a1"}));
    advance(1);
    EXPECT_FALSE(panel->shown);
    officeInView = false;
    controller->evaluate();
    advance(0.3);
    EXPECT_FALSE(panel->shown);
    advance(0.2);
    EXPECT_TRUE(panel->shown);
}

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

TEST_F(IslandControllerTest, ARequestShownAgainDoesNotReplayItsArrival) {
    make({.mode = Mode::automatic});
    controller->applySnapshot(waiting({"a1"}));
    advance(3);
    officeInView = true;
    controller->evaluate();
    advance(2);
    EXPECT_FALSE(panel->shown);
    officeInView = false;
    // The next 0.35 s poll sees it eligible, and the hold runs again.
    advance(0.8);
    ASSERT_TRUE(panel->shown);
    EXPECT_EQ(panel->view().pose().frame, IslandPose::Frame::idle);
    EXPECT_EQ(panel->view().pose().badgeScale, 1);
}

TEST_F(IslandControllerTest, ThePointerMustRestBeforeItExpandsAndAClickOpensTheRequest) {
    make();
    controller->applySnapshot(waiting({"a1"}));
    advance(3);
    pointer = {960, 1050};
    advance(0.07);
    EXPECT_EQ(panel->frame().size.width, 94);
    advance(1);
    EXPECT_EQ(panel->frame(), (sg::Rect{{783, 994}, {354, 80}}));
    EXPECT_FALSE(panel->view().actionButton().isHidden());
    panel->view().actionButton().click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (RevealTarget{session("s-a1"), PendingRequestID{ApprovalID{"a1"}}}));

    pointer = {0, 0};
    advance(1);
    EXPECT_EQ(panel->frame().size.width, 94);
    EXPECT_EQ(controller->tickInterval(), IslandController::restingTick);
}

TEST_F(IslandControllerTest, ReducedMotionJumpsAndTicksSlowly) {
    reduceMotion = true;
    make();
    controller->applySnapshot(waiting({"a1"}));
    advance(0.4);
    ASSERT_TRUE(panel->shown);
    EXPECT_EQ(panel->view().pose(), IslandPose::rest());
    EXPECT_EQ(panel->frame(), (sg::Rect{{913, 1030}, {94, 44}}));
    EXPECT_EQ(controller->tickInterval(), IslandController::restingTick);
    controller->applySnapshot(Snapshot{});
    EXPECT_FALSE(panel->shown) << "gone at once";
}

TEST_F(IslandControllerTest, NoScreenTearsItDown) {
    make();
    screen.reset();
    controller->applySnapshot(waiting({"a1"}));
    advance(1);
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(controller->tickInterval(), std::nullopt);
}

TEST_F(IslandControllerTest, TheLiveNotificationKeepsThePanelHiddenUnlessSwitchedOff) {
    make({.mode = Mode::always, .useLiveActivities = true}, true);
    std::vector<std::set<PendingRequestID>> coverage;
    controller->onCoverageChange = [&](const std::set<PendingRequestID>& covered) { coverage.push_back(covered); };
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
    busy.ownerStatus = OwnerStatus::busy;
    controller->applySnapshot(busy);
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(controller->tickInterval(), std::nullopt);
    controller->applyPreferences({.mode = Mode::off});
    controller->applySnapshot(waiting({"a1"}));
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(controller->tickInterval(), std::nullopt);
}

}  // namespace
}  // namespace glim::app
