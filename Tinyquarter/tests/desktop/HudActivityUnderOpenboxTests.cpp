// The HUD's Activity tab as the program shows it, on a real X server with openbox, over the real
// store and queue: one session with three turns and 40 calls. Keys are typed and clicks made
// with xdotool; screenshots after each step are for a person to judge.
#include "GlimCore/tests/QueueTestFixture.hpp"
#include "GlimDesktop/Floating/HudPanel.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/Activity/FollowLogView.hpp"
#include "Tinyquarter/Activity/RailActivityView.hpp"
#include "Tinyquarter/Activity/SessionRail.hpp"
#include "Tinyquarter/Activity/TurnCardView.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <QApplication>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace glim::app {
namespace {

using glim::testing::settle;
using XvfbSession = glim::testing::XvfbSession;

// Fills the fixture's store with events, hands its snapshot to the surface, and drives the shown
// HUD from outside through xdotool, reading the results back from the widgets. Input crosses the X
// server, so its effect arrives some time after the helper returns; the test therefore polls with
// settle() before it relies on a step. Later store changes are handed over by another
// applySnapshot(). The steps build on one another: focus comes before keys, the rail before its
// chips and log, and a stopped log before new calls.
class HudActivityUnderOpenbox : public glim::testing::XvfbTestOver<glim::testing::QueueTest> {
protected:
    // Without a ready session this returns early and leaves content and hud null.
    void SetUp() override {
        XvfbTestOver::SetUp();
        if (!sessionReady()) return;
        for (int turn = 0; turn < 3; ++turn) {
            apply({AgentEventKind::TurnStarted{}});
            // 13 + 13 + 14 calls make 40, and only the very last one fails, so the newest line is
            // the one the cursor test looks for.
            for (int i = 0; i < (turn == 2 ? 14 : 13); ++i) addCall(turn == 2 && i == 13);
        }
        content = std::make_shared<HudQueueSurface>(QueueSurfaceController::Setup{
            .queue = sharedQueue,
            .width = 360,
            .clock = clock,
            .detailViews = {.cards = {}, .activity = {}, .rail = makeSessionRail}});
        hud = std::make_unique<HudController>(
            content, [] { return false; }, "Glimagents HUD");
    }
    void TearDown() override {
        // hud is null when SetUp returned early.
        if (hud) hud->hide();
    }

    // Moves the clock value on before stamping, so every event is one later than the one before:
    // the first turn starts at 1001, its first call's event is at 1002.
    void apply(AgentEventKind kind) {
        at += 1;
        store->apply(AgentEvent{.session = QueueTest::session,
                                .kind = std::move(kind),
                                .timestamp = Date{at},
                                .observedAt = Date{at}});
    }
    // A distinct tool stands on a line of its own; like calls in a row share one run's line.
    void addCall(bool fails, std::optional<std::string> tool = std::nullopt) {
        // Counted first, so numbering starts at 1: calls 3, 6, … 39 are edits, and the failing
        // call 40 is a Bash call.
        ++calls;
        const bool edit = calls % 3 == 0;
        apply({AgentEventKind::Output{
            OutputEntry{.timestamp = Date{at},
                        .kind = OutputEntry::Kind::tool,
                        .text = (edit ? "Edit src/file" : "Bash make step") + std::to_string(calls),
                        .isFinal = true,
                        .activity = edit ? glim::Activity::typing : glim::Activity::instrumenting,
                        .toolName = tool   ? *tool
                                    : edit ? "Edit"
                                           : "Bash",
                        .outcome = fails ? ToolOutcome{ToolOutcome::Failed{"make: *** [test] Error 1"}}
                                         : ToolOutcome{ToolOutcome::Succeeded{}}}}});
    }
    // Exit code 0 says only that xdotool ran, not that the HUD has handled the key; callers wait
    // for the effect. The key names no window, so it goes to whichever has the focus.
    void key(const char* name) { ASSERT_EQ(XvfbSession::run({"xdotool", "key", name}), 0) << name; }
    // Works in global coordinates, as the pointer belongs to the screen. X reports the wheel as
    // buttons too: "4" is one notch up.
    void clickAt(QWidget& widget, const char* button = "1") {
        const QPoint centre = widget.mapToGlobal(widget.rect().center());
        ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", std::to_string(centre.x()),
                                    std::to_string(centre.y()), "click", button}),
                  0);
    }
    // Looked up afresh on each call, and null while no such child exists, so a wait must test it
    // before using it.
    RailActivityView* page() const {
        return dynamic_cast<RailActivityView*>(
            content->controller().detailPanel().findChild<QWidget*>("sessionRailActivity"));
    }
    void screenshot(const std::string& name) const {
        std::filesystem::create_directories(GLIM_SCREENSHOTS_DIR);
        const std::string path = std::string(GLIM_SCREENSHOTS_DIR) + "/" + name + ".png";
        QWidget& panel = content->controller().detailPanel();
        glim::testing::saveGrab(panel, glim::testing::askedSize(panel), path);
    }

    double at = 1000;
    int calls = 0;
    // Initialised once the base fixture is constructed and before SetUp runs, so SetUp can pass it
    // to the surface.
    std::shared_ptr<ApprovalQueue> sharedQueue =
        std::make_shared<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, rules, clock);
    std::shared_ptr<HudQueueSurface> content;
    std::unique_ptr<HudController> hud;
};

TEST_F(HudActivityUnderOpenbox, TheRailFiltersOpensAFailedCallAndFollowsTheNewest) {
    content->applySnapshot(store->snapshot());
    ASSERT_TRUE(hud->show());
    // Being shown is not enough: until the window has the focus, a typed key would go elsewhere.
    ASSERT_TRUE(settle(
        [&] { return hud->isShown() && QGuiApplication::focusWindow() == hud->panel()->windowHandle(); }));

    key("Tab");
    ASSERT_TRUE(settle([&] { return content->controller().isDetailRailVisible(); }))
        << "Tab opens the detail";
    QToolButton* activityTab = nullptr;
    ASSERT_TRUE(settle([&] {
        for (QToolButton* button : content->controller().detailPanel().findChildren<QToolButton*>())
            if (button->text() == "Activity" && button->isVisible()) activityTab = button;
        return activityTab != nullptr;
    }));
    screenshot("hud-activity-detail");
    clickAt(*activityTab);
    ASSERT_TRUE(settle([&] { return page() && page()->isVisible(); }))
        << "a click on Activity shows the rail";
    screenshot("hud-activity-rail");
    ASSERT_TRUE(QGuiApplication::focusWindow());

    // Keys count chips from 1 and the vector from 0, so "2" is chips[1]; the size check keeps that
    // index in range.
    const std::vector<CallType> chips = page()->turnCard()->chipTypes();
    ASSERT_GE(chips.size(), 2u);
    key("2");
    // Compares the whole set, so hiding any further type would fail as well.
    ASSERT_TRUE(settle([&] { return page()->reading().hidden == std::set<CallType>{chips[1]}; }))
        << "2 hides chip 2's type";
    EXPECT_NE(page()->turnCard()->hiddenText().find(label(chips[1])), std::string::npos);
    screenshot("hud-activity-hidden");
    key("2");
    // The second press must empty the set again, so that no call is filtered out when the cursor
    // starts to move.
    ASSERT_TRUE(settle([&] { return page()->reading().hidden.empty(); }));

    key("j");
    key("k");
    key("j");
    // Polled while the keys are still arriving, so a missing cursor, a missing line and a row that
    // is no call all count as "not yet".
    const auto onFailedCall = [&] {
        const auto cursor = page()->log()->cursor();
        const LogLineView* line = cursor ? page()->log()->lineFor(*cursor) : nullptr;
        const auto* call = line ? line->row().as<SessionLog::Call>() : nullptr;
        return call && SessionLog::failed(call->activity);
    };
    ASSERT_TRUE(settle(onFailedCall)) << "j, k, j end on the last call, the failed one";
    // Copied, so the check after Return still names this call whatever the cursor does.
    const SessionLog::Key failed = *page()->log()->cursor();
    EXPECT_TRUE(page()->log()->lineFor(failed)->isOpen()) << "a failed call shows open";
    key("Return");
    ASSERT_TRUE(settle([&] { return page()->reading().closed.contains(failed.value); })) << "⏎ folds it";
    screenshot("hud-activity-cursor");

    clickAt(*page()->log(), "4");
    // Must hold before calls are added: the "new" count is for lines that arrive while the log is
    // not following.
    ASSERT_TRUE(settle([&] { return !page()->log()->isFollowing(); })) << "a wheel up stops following";
    // Five names give five lines. Under the default names calls 43 and 44 would both be Bash and
    // share one.
    for (int i = 0; i < 5; ++i) addCall(false, "Probe" + std::to_string(i));
    content->applySnapshot(store->snapshot());
    ASSERT_TRUE(settle([&] {
        // The button may not exist yet, hence the null test; the failure text prints "following"
        // in that case, then the log's own counts.
        return page()->followButton() && page()->followButton()->text() == "5 new  ▼";
    })) << (page()->followButton() ? page()->followButton()->text().toStdString() : "following")
        << " " << page()->log()->newCount() << " " << page()->log()->order().size();
    screenshot("hud-activity-new");
    clickAt(*page()->followButton());
    // Both are needed: following again, and actually scrolled to the end.
    ASSERT_TRUE(settle([&] { return page()->log()->isFollowing() && page()->log()->isAtBottom(); }))
        << "the control returns to the newest";
    screenshot("hud-activity-following");
}

}  // namespace
}  // namespace glim::app
