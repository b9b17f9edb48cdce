// The office's hover card and session pane as the program shows them, on a real X server with
// openbox: the pointer is moved onto a character and clicked with xdotool, and screenshots of
// the screen after each step are for a person to judge.
#include "GlimScene/tests/OfficeFixtures.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/Office/SessionCardSource.hpp"
#include "Tinyquarter/SessionHoverCard/SessionHoverCardView.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QApplication>
#include <QCursor>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace glim::app {
namespace {

namespace fx = scene::fixtures;
using glim::testing::settle;
using glim::testing::XvfbSession;

// Each test starts with a shown office that holds one working agent, and drives it with real
// pointer events through xdotool instead of synthetic Qt events. Input therefore travels through
// the X server before Qt sees it, so the steps wait with settle for the state they expect rather
// than reading it straight after the command. pointOver finds a target, moveTo puts the pointer
// there and click presses at that spot, so they belong in that order.
class SessionCardsUnderOpenbox : public glim::testing::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        // Without a session nothing is built and office stays null, which is why TearDown checks
        // it before hiding.
        if (!sessionReady()) return;
        OfficePanelController::Dependencies dependencies{defaults, clock, [] { return false; }, nullptr};
        dependencies.cards = std::make_shared<SessionCardSource>();
        // The fixture keeps its own pointer to the pane, and to the hover card below, so the test
        // can inspect the same widgets the controller shows.
        pane = std::make_shared<SessionPaneView>();
        dependencies.pane = pane;
        office = std::make_unique<OfficePanelController>(Configuration{}, std::string(GLIM_ART_BUILD_DIR),
                                                         std::move(dependencies));
        hoverCard = std::make_shared<SessionHoverCardView>();
        office->setHoverCard(hoverCard);
        // Named, with a model and a repository as a real session has them, so its harness line
        // is as long as the hover card's widest.
        Agent agent = fx::agent(a, fx::working());
        agent.info.title = "Fix the flaky login test";
        // The last path component, "glimagents-desktop", and the model name below are the texts
        // the test looks for in the harness line, so change them together with those checks.
        agent.info.workingDirectory = *sys::parseUrl("file:///home/dev/glimagents-desktop");
        agent.info.repositoryRoot = agent.info.workingDirectory;
        agent.telemetry = SessionTelemetry{.model = "claude-opus-5-6"};
        office->update(fx::snapshot({std::move(agent)}));
        office->show();
        // A fatal failure here makes GoogleTest pass over the test body, but TearDown still runs.
        ASSERT_TRUE(settle([&] { return office->panel() && office->panel()->isVisible(); }));
    }
    void TearDown() override {
        if (office) office->hide();
    }

    // The middle of `session`'s character on screen, found through the scene: the card stands
    // above its head, and a character at work moves a little, so its edges are no target.
    std::optional<QPoint> pointOver(const SessionID& session) {
        sg::SceneView& view = *office->sceneView();
        QPoint sum;
        int hits = 0;
        for (int y = 2; y < view.height(); y += 2)
            for (int x = 2; x < view.width(); x += 2)
                if (const std::optional<sg::Point> at = view.toScene(QPointF(x, y));
                    at && office->scene()->sessionAt(*at) == session) {
                    sum += QPoint(x, y);
                    ++hits;
                }
        if (hits == 0) return std::nullopt;
        return view.mapToGlobal(sum / hits);
    }
    void moveTo(QPoint point) {
        ASSERT_EQ(
            XvfbSession::run({"xdotool", "mousemove", std::to_string(point.x()), std::to_string(point.y())}),
            0);
        // xdotool returning does not mean Qt has the new position, so a click must wait until the
        // cursor reads exactly this point.
        ASSERT_TRUE(settle([&] { return QCursor::pos() == point; }));
    }
    // Presses the left button wherever the pointer is, and checks only that xdotool succeeded; the
    // caller waits for the effect.
    void click() { ASSERT_EQ(XvfbSession::run({"xdotool", "click", "1"}), 0); }
    static void screenshot(const std::string& name) {
        std::filesystem::create_directories(GLIM_SCREENSHOTS_DIR);
        const std::string path = std::string(GLIM_SCREENSHOTS_DIR) + "/" + name + ".png";
        // Lets pending paints run first, so the picture shows the state just checked. A failed
        // capture is a non-fatal failure and the remaining steps still run.
        QApplication::processEvents();
        EXPECT_EQ(XvfbSession::run({"import", "-window", "root", path}), 0) << path;
    }

    const SessionID a = fx::session("codex", "a");
    // Declared before defaults, whose initializer reads its path; members are destroyed in
    // reverse, so the directory also outlives the fixture's pointer to the defaults.
    sys::PrivateDirectory directory = sys::PrivateDirectory::createTemporary("glim-cards-x11-");
    std::shared_ptr<desktop::UserDefaults> defaults =
        std::make_shared<desktop::UserDefaults>(directory.path() + "/defaults.ini");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(fx::baseDate);
    std::shared_ptr<SessionPaneView> pane;
    std::shared_ptr<SessionHoverCardView> hoverCard;
    std::unique_ptr<OfficePanelController> office;
};

TEST_F(SessionCardsUnderOpenbox, HoveringACharacterShowsItsCardAndClicksOpenAndCloseItsPane) {
    const std::optional<QPoint> over = pointOver(a);
    ASSERT_TRUE(over) << "the character stands in the room";
    moveTo(*over);
    ASSERT_TRUE(settle([&] {
        // isVisible also requires the parents to be shown, so this fails while the card's panel is
        // still hidden.
        return office->hoveredSession() == a && !hoverCard->isHidden() && hoverCard->isVisible();
    })) << "the pointer on the character shows its card";
    EXPECT_EQ(hoverCard->card()->session, a);
    EXPECT_EQ(hoverCard->findChild<TextLabel*>("hoverState")->text().toStdString(), "WORKING");
    const TextLabel* harness = hoverCard->findChild<TextLabel*>("hoverHarness");
    ASSERT_NE(harness, nullptr);
    EXPECT_NE(harness->text().toStdString().find("claude-opus-5-6"), std::string::npos)
        << harness->text().toStdString();
    EXPECT_NE(harness->text().toStdString().find("glimagents-desktop"), std::string::npos)
        << harness->text().toStdString();
    EXPECT_FALSE(harness->isTruncated())
        << "the model and repository read whole at " << hoverCard->width() << " points";
    EXPECT_LE(hoverCard->width(), 224) << "within the card's widest";
    EXPECT_TRUE(office->placedHoverCardFrame().has_value());
    QWidget* panel = hoverCard->window();
    // QWidget::window() returns the widget itself when it is top-level, so a different pointer
    // proves the card sits inside another window.
    ASSERT_NE(panel, hoverCard.get()) << "the card stands in a panel of its own over the room";
    EXPECT_TRUE(glim::testing::keepsHolding([&] { return panel->isVisible() && !hoverCard->isHidden(); }))
        << "the card stays while the pointer rests";
    // The window handle is null until a native window exists, hence the check before isExposed.
    EXPECT_TRUE(settle([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }))
        << "the X server lets the card's panel be painted";
    screenshot("cards-hover");

    click();
    // The message is built only on failure, after the wait has ended, so it reports the state at
    // that moment.
    ASSERT_TRUE(settle([&] { return office->hasSelection() && pane->isVisible(); }))
        << "a click opens the pane: selected " << office->hasSelection() << ", pane shown "
        << pane->isVisible();
    ASSERT_TRUE(settle([&] { return pane->card() && pane->card()->session == a; }));
    EXPECT_FALSE(pane->nameLabel()->text().isEmpty());
    EXPECT_EQ(pane->statePill()->text().toStdString(), "WORKING");
    EXPECT_NE(pane->findChild<QWidget*>("session-facts"), nullptr) << "the facts line stands under the name";
    ASSERT_TRUE(settle([&] { return office->panel()->width() > pane->width(); }))
        << "the panel widens by the pane";
    EXPECT_TRUE(glim::testing::keepsHolding([&] { return office->hasSelection(); }));
    screenshot("cards-pane-open");

    // The point is searched for afresh because opening the pane changed the panel's width and the
    // character may now be elsewhere on screen.
    const std::optional<QPoint> still = pointOver(a);
    ASSERT_TRUE(still) << "the room keeps the character beside the pane";
    moveTo(*still);
    click();
    // Both the selection and the pane must go, since either could change before the other.
    ASSERT_TRUE(settle([&] { return !office->hasSelection() && !pane->isVisible(); }))
        << "a second click closes it";
    screenshot("cards-pane-closed");
}

}  // namespace
}  // namespace glim::app
