#include "../ShellTesting.hpp"
#include "GlimDesktop/Floating/HudPanel.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Tour/OfficeTourController.hpp"
#include "Tinyquarter/Tour/OfficeTourGeometry.hpp"
#include "Tinyquarter/Tour/OfficeTourGuide.hpp"
#include "Tinyquarter/Tour/OfficeTourPanel.hpp"
#include "Tinyquarter/Tour/OfficeTourPractice.hpp"
#include "Tinyquarter/Tour/TourOfficeSurface.hpp"
#include "Tinyquarter/Tour/TourRoomView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <barrier>
#include <filesystem>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Step = OfficeTourStep;
using app::testing::pumpUntil;

std::vector<HarnessIdentity> tourCast() {
    return {{HarnessID{"office-tour-claude-code"}, "Claude Code", SpriteVariantID{"claude"}, "#469C79"},
            {HarnessID{"office-tour-codex"}, "Codex", SpriteVariantID{"codex"}, "#469C79"}};
}

// Every task queued on the workers before this call has finished and posted its result: four
// sentinels can run side by side only once no earlier task holds a worker.
void drainWorkers() {
    auto meeting = std::make_shared<std::barrier<>>(4);
    auto done = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 4; ++i)
        runOnWorker([meeting, done] {
            meeting->arrive_and_wait();
            ++*done;
        });
    ASSERT_TRUE(pumpUntil([&] { return *done == 4; }));
    QCoreApplication::processEvents();
}

class TourTest : public ::testing::Test {
protected:
    explicit TourTest(bool reduceMotion = true) : reduce(reduceMotion) {}

    std::unique_ptr<OfficeTourController> make() {
        auto tour = std::make_unique<OfficeTourController>(OfficeTourController::Setup{
            .cast = tourCast(),
            .renderer = nullptr,
            .officeShortcut = std::nullopt,
            .hudShortcut = std::nullopt,
            .artDirectory = std::nullopt,
            .practiceDefaultsPath = directory.path() + "/OfficeTour.practice.ini",
            .hudTitle = "Glimagents Practice HUD",
            .environment = TourEnvironment{&timers, clock, [this] { return reduce; }, screens},
            .compositing = [] { return false; }});
        tour->onFinish = [this] { ++finishes; };
        // The offscreen platform activates every window it shows, which no desktop does for
        // these: the bubble appearing beside the practice HUD must not count as the user leaving
        // it. Connected first, this runs before the HUD hears of any change of window.
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, tour.get(), [tour = tour.get()] {
            if (tour->practiceHud())
                QObject::disconnect(qGuiApp, &QGuiApplication::focusWindowChanged, tour->practiceHud(),
                                    nullptr);
        });
        return tour;
    }

    // Time passes for the tour's animations in 16 ms ticks.
    void pass(double seconds) {
        for (double left = seconds; left > 1e-9; left -= 0.016) {
            const double step = std::min(0.016, left);
            clock->advance(std::chrono::nanoseconds(static_cast<long long>(step * 1e9)));
            timers.advance(step);
        }
    }

    void start(OfficeTourController& tour) {
        QScreen* screen = QGuiApplication::primaryScreen();
        tour.start(screen, {screen->geometry().center().x() * 1.0, 100});
        pass(1);
    }

    static void press(QWidget* target, int key, const QString& text,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text, repeat);
        QApplication::sendEvent(target, &event);
    }

    static void pressInWindow(QWidget* window, int key, const QString& text,
                              Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text, repeat);
        QApplication::sendEvent(window->windowHandle(), &event);
    }

    // Through the practice steps to `target`, the practice answered with y on the card and in
    // the HUD.
    void walkTo(OfficeTourController& tour, Step target) {
        while (tour.step() != target) {
            switch (tour.step()) {
                case Step::move:
                case Step::tuck:
                case Step::restore:
                case Step::agent:
                    tour.showMe();
                    break;
                case Step::request:
                    ASSERT_TRUE(pumpUntil([&] { return tour.cardPanel()->isVisible(); }));
                    press(tour.cardPanel()->content(), Qt::Key_Y, "y");
                    break;
                case Step::hideOffice:
                case Step::showOffice:
                    tour.officeShortcutPressed();
                    break;
                case Step::openHUD:
                case Step::closeHUD:
                    tour.hudShortcutPressed();
                    break;
                case Step::hudRequest:
                    answerInHud(tour, Qt::Key_Y, "y");
                    ASSERT_TRUE(pumpUntil([&] {
                        timers.advance(0.016);
                        return tour.step() == Step::closeHUD;
                    }));
                    break;
                case Step::goodbye:
                    return;
            }
            pass(2);
        }
    }

    // Shown, rendered, and no queue operation under way (the practice and the HUD hold the
    // queue; each operation on a worker holds it once more).
    static void settleHud(OfficeTourController& tour) {
        ASSERT_TRUE(pumpUntil([&] {
            return tour.practiceHud() && tour.practiceHud()->isShown() &&
                   !tour.practiceHudContent()->controller().isRefreshing() &&
                   tour.practice()->queue().use_count() == 2;
        }));
    }

    void answerInHud(OfficeTourController& tour, int key, const QString& text) {
        settleHud(tour);
        // Where the HUD's own keys are taken; on a desktop the HUD's window has the keyboard.
        press(&tour.practiceHudContent()->view(), key, text);
    }

    bool reduce;
    QApplication& application = glim::testing::qtApplication();
    glim::testing::TemporaryDirectory directory;
    desktop::ManualUiTimers timers;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000});
    int finishes = 0;
    // The attached screens the tour is told of; the application's own unless a test says.
    ScreenList screens = attachedScreens;
};

TEST_F(TourTest, StartsOnceAndNeverAfterStopping) {
    auto tour = make();
    start(*tour);
    EXPECT_EQ(tour->step(), Step::move);
    EXPECT_TRUE(tour->officePanel()->isVisible());
    EXPECT_TRUE(tour->guidePanel()->isVisible());
    EXPECT_TRUE(tour->speechPanel()->isVisible());
    const sg::Point feet = tour->feet();
    tour->start(QGuiApplication::primaryScreen(), {5, 5});
    EXPECT_EQ(tour->feet(), feet);

    tour->stop();
    for (OfficeTourPanel* panel : tour->panels())
        EXPECT_FALSE(panel->isVisible()) << panel->windowTitle().toStdString();
    auto fresh = make();
    fresh->stop();
    start(*fresh);
    for (OfficeTourPanel* panel : fresh->panels()) EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(finishes, 0);
}

TEST_F(TourTest, TheWholeTourRunsOnThePracticeAndFinishesOnce) {
    auto tour = make();
    start(*tour);
    walkTo(*tour, Step::hideOffice);
    EXPECT_EQ(tour->reply(), "approved");
    EXPECT_EQ(tour->home(), FloatingStripPosition::bottomRight);
    walkTo(*tour, Step::closeHUD);
    EXPECT_TRUE(tour->practiceHud()->isShown());
    walkTo(*tour, Step::goodbye);
    EXPECT_EQ(tour->practiceHud(), nullptr);
    EXPECT_FALSE(tour->cardPanel()->isVisible());
    EXPECT_EQ(finishes, 0);
}

class GoodbyeTest : public TourTest, public ::testing::WithParamInterface<bool> {
protected:
    GoodbyeTest() : TourTest(GetParam()) {}
};

// 2.3 s of goodbye, 0.7 s of walking into the room, then 3 s there (0.5 s with less motion).
TEST_P(GoodbyeTest, TheGuideWalksInAndTheTourEndsOnSchedule) {
    auto tour = make();
    start(*tour);
    walkTo(*tour, Step::showOffice);
    tour->officeShortcutPressed();
    ASSERT_EQ(tour->step(), Step::goodbye);
    for (int tick = 0; tick < 200 && !tour->speechPanel()->isVisible(); ++tick) pass(0.016);
    ASSERT_TRUE(tour->speechPanel()->isVisible());
    pass(2.25);
    EXPECT_TRUE(tour->speechPanel()->isVisible());
    pass(0.1);
    EXPECT_FALSE(tour->speechPanel()->isVisible());
    double now = 2.35;
    const double arrival = 2.3 + (reduce ? 0 : 0.7);
    if (!reduce) {
        EXPECT_TRUE(tour->guidePanel()->isVisible()) << "on its way into the room";
        pass(arrival + 0.05 - now);
        now = arrival + 0.05;
    }
    EXPECT_FALSE(tour->guidePanel()->isVisible());
    EXPECT_TRUE(tour->room()->guideArrived() || !tour->room()->hasScene());
    const double end = arrival + (reduce ? 0.5 : 3.0);
    pass(end - 0.05 - now);
    EXPECT_EQ(finishes, 0);
    pass(0.1);
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(tour->stopped());
    QCoreApplication::processEvents();  // where ended tasks let go of their timers
    EXPECT_EQ(timers.armedCount(), 0u) << "nothing keeps ticking after the tour";
    pass(5);
    tour->stop();
    EXPECT_EQ(finishes, 1);
}

INSTANTIATE_TEST_SUITE_P(Motion, GoodbyeTest, ::testing::Values(false, true));

class RestingTest : public TourTest {
protected:
    RestingTest() : TourTest(false) {}
};

// Waiting at a step costs the guide's idle frames alone once the nudge has played.
TEST_F(RestingTest, ARestingStepKeepsOnlyTheGuidesIdleTimer) {
    auto tour = make();
    start(*tour);
    walkTo(*tour, Step::agent);
    for (int tick = 0; tick < 600 && !tour->hintPanel()->isVisible(); ++tick) pass(0.016);
    ASSERT_TRUE(tour->hintPanel()->isVisible()) << "the nudge plays";
    pass(2.5);
    EXPECT_FALSE(tour->hintPanel()->isVisible());
    EXPECT_FALSE(tour->followingUp());
    EXPECT_FALSE(tour->flying());
    QCoreApplication::processEvents();
    EXPECT_EQ(timers.repeatingIntervals(), std::vector<double>{0.22});
    EXPECT_EQ(timers.armedCount(), 1u);
}

TEST_F(TourTest, APracticeBuiltForAStepThatEndedShowsNothing) {
    auto tour = make();
    start(*tour);
    walkTo(*tour, Step::request);
    // Escape on the card goes back before the practice is built.
    tour->showMe();
    ASSERT_EQ(tour->step(), Step::request);
    QApplication::setActiveWindow(tour->officePanel());
    pressInWindow(tour->officePanel(), Qt::Key_Escape, {});
    EXPECT_EQ(tour->step(), Step::agent);
    drainWorkers();
    pass(1);
    EXPECT_FALSE(tour->cardPanel()->isVisible());
    EXPECT_EQ(tour->practiceHud(), nullptr);
}

TEST_F(TourTest, TheKeyMonitorTakesOnlyAPlainFirstEscapeInATourWindow) {
    auto tour = make();
    start(*tour);
    tour->officePanel()->activateWindow();
    QApplication::setActiveWindow(tour->officePanel());
    ASSERT_EQ(QApplication::activeWindow(), tour->officePanel());
    pressInWindow(tour->officePanel(), Qt::Key_Escape, {}, Qt::NoModifier, true);
    pressInWindow(tour->officePanel(), Qt::Key_Escape, {}, Qt::ControlModifier);
    pressInWindow(tour->officePanel(), Qt::Key_Escape, {}, Qt::AltModifier);
    EXPECT_EQ(finishes, 0);
    pressInWindow(tour->officePanel(), Qt::Key_Escape, {});
    EXPECT_EQ(finishes, 1);
}

TEST_F(TourTest, ClosingTheCardGoesBackToTheAgentAndTheHotKeysStepBack) {
    auto tour = make();
    start(*tour);
    walkTo(*tour, Step::request);
    ASSERT_TRUE(pumpUntil([&] { return tour->cardPanel()->isVisible(); }));
    press(tour->cardPanel()->content(), Qt::Key_Escape, {});
    EXPECT_EQ(tour->step(), Step::agent);
    EXPECT_FALSE(tour->cardPanel()->isVisible());

    walkTo(*tour, Step::openHUD);
    tour->officeShortcutPressed();
    EXPECT_EQ(tour->step(), Step::hideOffice);
    walkTo(*tour, Step::hudRequest);
    ASSERT_TRUE(pumpUntil([&] { return tour->practiceHud() && tour->practiceHud()->isShown(); }));
    tour->practiceHud()->hide();
    EXPECT_EQ(tour->step(), Step::openHUD);
    walkTo(*tour, Step::showOffice);
    tour->hudShortcutPressed();
    EXPECT_EQ(tour->step(), Step::closeHUD);
    EXPECT_EQ(finishes, 0);
}

// The guide sits on the office above the pointer on its bar: the tuck label goes where it hides
// no part of the guide, all the way to the edge.
TEST_F(TourTest, TheTuckLabelNeverCoversTheGuide) {
    auto tour = make();
    start(*tour);
    walkTo(*tour, Step::tuck);
    const QRect office = tour->officePanel()->geometry();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const auto label = [&] {
        const auto* shown = qobject_cast<const QLabel*>(tour->hintPanel()->content());
        return shown ? shown->text().toStdString() : std::string();
    };
    for (const int dx : {-40, 0, screen.right() - office.right() + 30}) {
        SCOPED_TRACE(dx);
        const QPoint origin = office.topLeft() + QPoint(dx, 0);
        // Held on the bar under where the guide sits, 44 points in from the office's side.
        const bool right = office.center().x() > screen.center().x();
        const int under = right ? origin.x() + office.width() - 44 : origin.x() + 44;
        const QPointF mouse(std::min(under, screen.right() - 2), origin.y() + 22);
        tour->surface()->onDrag(origin, mouse, false);
        ASSERT_TRUE(tour->hintPanel()->isVisible());
        EXPECT_FALSE(tour->hintPanel()->geometry().intersects(tour->guidePanel()->geometry()))
            << "the label at " << tour->hintPanel()->geometry().x() << ", "
            << tour->hintPanel()->geometry().y() << " over the guide at "
            << tour->guidePanel()->geometry().x() << ", " << tour->guidePanel()->geometry().y();
        EXPECT_TRUE(screen.contains(tour->hintPanel()->geometry()));
    }
    EXPECT_EQ(label(), "Release to tuck") << "past the edge";
}

// Without a compositor the practice HUD's window fits its card, so the card moves with the window.
TEST_F(TourTest, TheGuideFollowsThePracticeHudsWindow) {
    auto tour = make();
    start(*tour);
    walkTo(*tour, Step::closeHUD);
    ASSERT_TRUE(pumpUntil([&] { return tour->speechPanel()->isVisible(); }));
    const sg::Point before = tour->feet();
    QWidget& window = *tour->practiceHud()->panel();
    window.move(window.pos() + QPoint(-150, 120));
    ASSERT_TRUE(pumpUntil([&] { return tour->feet().x != before.x; }));
    EXPECT_DOUBLE_EQ(tour->feet().x, before.x - 150);
    EXPECT_DOUBLE_EQ(tour->feet().y, before.y - 120) << "y grows upward";
    EXPECT_TRUE(tour->speechPanel()->isVisible()) << "the guide spoke again where it landed";
}

// After a change of screens the tour lays its step out on its screen found again by identifier,
// else on the primary; with no screen left it ends.
TEST_F(TourTest, AChangeOfScreensLaysTheStepOutOnTheScreenFoundAgain) {
    const ScreenFrame left{"LEFT", QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1000)};
    const ScreenFrame right{"RIGHT", QRect(1280, 0, 1920, 1080), QRect(1280, 30, 1920, 1050)};
    const ScreenFrame rightMoved{"RIGHT", QRect(-1920, 0, 1920, 1080), QRect(-1920, 0, 1920, 1040)};
    std::vector<ScreenFrame> attached{left, right};
    screens = [&] { return attached; };
    auto tour = make();
    start(*tour);
    // Put down on the right-hand screen: the tour lives there from then on.
    tour->surface()->onDrag(QPoint(1500, 200), QPointF(1600, 220), false);
    tour->surface()->onDrag(QPoint(1500, 200), QPointF(1600, 220), true);
    ASSERT_EQ(tour->step(), Step::tuck);
    const auto officeOn = [&](const ScreenFrame& screen) {
        return practiceOfficeFrame(Step::tuck, tour->home(),
                                   ScreenSpace::current().yUp(QRectF(screen.available)));
    };
    // Each way the desktop tells of a change.
    QScreen* primary = QGuiApplication::primaryScreen();
    const std::vector<std::function<void()>> announcements{
        [&] { Q_EMIT qGuiApp->primaryScreenChanged(primary); }, [&] { Q_EMIT qGuiApp->screenAdded(primary); },
        [&] { Q_EMIT primary->availableGeometryChanged(primary->availableGeometry()); },
        [&] { Q_EMIT qGuiApp->screenRemoved(primary); }};
    struct Change {
        std::vector<ScreenFrame> attached;
        std::optional<ScreenFrame> expected;
        std::size_t announcement;
    };
    const std::vector<Change> changes{{{left, right}, right, 0},
                                      {{rightMoved, left}, rightMoved, 1},
                                      {{left}, left, 2},
                                      {{right}, right, 3},
                                      {{}, std::nullopt, 0}};
    for (const auto& [now, expected, announcement] : changes) {
        attached = now;
        announcements[announcement]();
        if (!expected) continue;
        EXPECT_EQ(ScreenSpace::current().yUp(QRectF(tour->officePanel()->geometry())), officeOn(*expected))
            << expected->geometry.x() << " of " << now.size() << " screens";
        EXPECT_EQ(finishes, 0);
    }
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(tour->stopped());
}

// Whatever the practice HUD is asked, only an approval or a denial settles the practice request,
// and nothing of it is kept.
TEST_F(TourTest, ThePracticeHudWritesNoRuleAndReachesNoHarness) {
    auto tour = make();
    start(*tour);
    walkTo(*tour, Step::hudRequest);
    settleHud(*tour);
    // The hints name y and n, and none of the keys that do nothing to the practice request, which
    // has nowhere to open either.
    const std::string hints =
        tour->practiceHudContent()->view().findChild<TextLabel*>("hintLabel")->text().toStdString();
    EXPECT_NE(hints.find("y Approve · n Deny"), std::string::npos) << hints;
    for (const char* dead : {"1–9", "a Always allow", "r Deny with reason", "p Pass through", "Open"})
        EXPECT_EQ(hints.find(dead), std::string::npos) << dead << " in " << hints;
    for (const auto& [key, text] : std::vector<std::pair<int, QString>>{
             {Qt::Key_A, "a"}, {Qt::Key_1, "1"}, {Qt::Key_R, "r"}, {Qt::Key_P, "p"}}) {
        answerInHud(*tour, key, text);
        pass(0.1);
        ASSERT_TRUE(pumpUntil([&] { return !tour->practiceHudContent()->controller().isRefreshing(); }));
    }
    ASSERT_TRUE(pumpUntil([&] { return !tour->practiceHudContent()->controller().isRefreshing(); }));
    EXPECT_EQ(tour->step(), Step::hudRequest);
    answerInHud(*tour, Qt::Key_N, "n");
    ASSERT_TRUE(pumpUntil([&] { return tour->step() == Step::closeHUD; }));
}

}  // namespace
}  // namespace glim::app
