// The HUD as the program shows it on a 1366 × 768 laptop screen, over the real queue with more
// requests than the screen holds: composing a rule or a reason for a request, the card stays inside
// the screen at the surface's width, the list scrolls, and the session pane in the detail rail
// shows the request whole on the screen; with the detail rail open, card and rail share the
// screen's middle.
// Screenshots are for a person to judge.
#include "GlimCore/tests/QueueTestFixture.hpp"
#include "GlimDesktop/Floating/HudPanel.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/X11Windows.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/QueuePopover/Detail/DetailRail.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace glim::app {
namespace {

using glim::testing::settle;
using glim::testing::x11::onScreen;

constexpr int surfaceWidth = 360;

class HudOnALaptopScreen : public glim::testing::XvfbTestOver<glim::testing::QueueTest, 1366, 768> {
protected:
    void SetUp() override {
        XvfbTestOver::SetUp();
        if (!sessionReady()) return;
        content = std::make_shared<HudQueueSurface>(
            QueueSurfaceController::Setup{.queue = sharedQueue, .width = surfaceWidth, .clock = clock});
        hud = std::make_unique<HudController>(
            content, [] { return false; }, "Glimagents HUD");
    }
    void TearDown() override {
        if (hud) hud->hide();
    }

    // More requests than a 768-high screen shows, each from its own session.
    void fillTheQueue() {
        for (int index = 0; index < 14; ++index) {
            ApprovalRequest request =
                approval("a" + std::to_string(index), "npm install left-pad@" + std::to_string(index));
            request.session = SessionID{QueueTest::session.harness, "s" + std::to_string(index)};
            startSession(request.session);
            block(request);
        }
    }

    QRect card() const { return QRect(onScreen(*hud->panel()), hud->panel()->size()); }
    const QScrollArea& list() const { return *content->view().findChild<QScrollArea*>("scroll"); }
    const SessionPaneView& pane() const { return *content->controller().hudSessionPane(); }
    QRect rail() const { return content->controller().detailPanel().frameGeometry(); }
    // What the rail's pane shows of the request.
    std::vector<const QWidget*> paneParts() const {
        std::vector<const QWidget*> shown;
        for (const QWidget* part : pane().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (part->isVisible()) shown.push_back(part);
        return shown;
    }
    bool paneShows(const PendingRequestID& request) const {
        return pane().isVisible() && pane().request() && pane().request()->id() == request;
    }
    void screenshot(const std::string& name) const {
        std::filesystem::create_directories(GLIM_SCREENSHOTS_DIR);
        const std::string path = std::string(GLIM_SCREENSHOTS_DIR) + "/" + name + ".png";
        // The server holds what the panel last painted; let it paint what it shows now.
        hud->panel()->repaint();
        glim::testing::keepsHolding([] { return true; });
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(path), "PNG"))
            << path;
    }

    std::shared_ptr<ApprovalQueue> sharedQueue =
        std::make_shared<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, rules, clock);
    std::shared_ptr<HudQueueSurface> content;
    std::unique_ptr<HudController> hud;
};

TEST_F(HudOnALaptopScreen, WhileComposingTheCardStaysOnTheScreenWithItsButtonsAndTheListScrolls) {
    fillTheQueue();
    content->applySnapshot(store->snapshot());
    const std::vector<QueueItem> items = sharedQueue->refresh();
    ASSERT_GE(items.size(), 10u) << "the queue holds the requests of every session";
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        PaneComposition composition;
        const char* screenshot;
        std::size_t request;
    } cases[] = {
        {"always-allow chooser", PaneComposition::alwaysAllow, "hud-laptop-always-allow", 0},
        {"deny-reason field", PaneComposition::denyReason, "hud-laptop-deny-reason", 5},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(hud->showComposing(items.at(test.request).id(), items, test.composition));
        ASSERT_TRUE(settle([&] { return hud->isShown() && hud->panel()->windowHandle()->isExposed(); }));
        ASSERT_TRUE(settle([&] {
            return content->controller().renderedItems().size() == items.size() &&
                   paneShows(items.at(test.request).id());
        })) << content->controller().renderedItems().size()
            << " rows of " << items.size();
        const auto placed = [&] {
            return available.contains(card()) && card().height() <= available.height() * 3 / 4 + 60;
        };
        EXPECT_TRUE(settle(placed)) << "card at " << card().y() << ", " << card().height() << " high";
        EXPECT_EQ(card().width(), surfaceWidth) << "the card is the surface's width";
        EXPECT_EQ(content->view().width(), surfaceWidth);
        // The scroll range follows the list's layout, which a loaded machine may still be doing.
        EXPECT_TRUE(settle([&] { return list().verticalScrollBar()->maximum() > 0; })) << "the list scrolls";
        EXPECT_TRUE(settle([&] { return available.contains(rail()); }))
            << "rail at " << rail().x() << ", " << rail().y() << ", " << rail().width() << " × "
            << rail().height();
        for (const QWidget* part : paneParts()) {
            const QRect where(part->mapToGlobal(QPoint(0, 0)), part->size());
            EXPECT_TRUE(rail().contains(where))
                << part->objectName().toStdString() << " at " << where.y() << " + " << where.height()
                << " outside the rail at " << rail().y() << " + " << rail().height();
        }
        screenshot(test.screenshot);
        hud->hide();
    }
}

TEST_F(HudOnALaptopScreen, CardAndDetailRailShareTheScreensMiddle) {
    fillTheQueue();
    content->applySnapshot(store->snapshot());
    ASSERT_TRUE(hud->show());
    ASSERT_TRUE(settle([&] { return hud->isShown() && !content->controller().renderedItems().empty(); }));
    EXPECT_EQ(content->hudContentSize(), QSize(480, 480));
    const int screenMiddle = QGuiApplication::primaryScreen()->geometry().center().x();
    EXPECT_TRUE(settle([&] { return std::abs(card().center().x() - screenMiddle) <= 1; }));
    // The rail opens 12 to the right of the card at the content's width.
    content->onDetailRailVisibilityChange(true);
    const auto sharedMiddle = [&] { return card().x() + (card().width() + railGap + 480) / 2; };
    EXPECT_TRUE(settle([&] { return std::abs(sharedMiddle() - screenMiddle) <= 2; }))
        << "card and rail centred at " << sharedMiddle() << ", the screen at " << screenMiddle;
    content->onDetailRailVisibilityChange(false);
    EXPECT_TRUE(settle([&] { return std::abs(card().center().x() - screenMiddle) <= 1; }));
}

}  // namespace
}  // namespace glim::app
