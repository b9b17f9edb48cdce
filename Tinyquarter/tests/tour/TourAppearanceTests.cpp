/*
 * Runs a real tour on hand-driven time and measures the contrast of the text in its windows, light
 * and dark. A test makes a controller, starts it, lets time pass and then calls check, which also
 * saves a picture of the desktop for each appearance. The appearance is shared by the whole
 * process, so each change is followed by a round of events before anything is grabbed. Later steps
 * are reached in order through showMe, because the tour moves one step at a time.
 */
#include "../TextContrast.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"
#include "Tinyquarter/Tour/OfficeTourController.hpp"
#include "Tinyquarter/Tour/OfficeTourPanel.hpp"
#include "Tinyquarter/Tour/TourOfficeSurface.hpp"

#include <filesystem>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Step = OfficeTourStep;

// The tour drawn with the art, as a user sees its windows over a plain desktop, in both
// appearances.
class TourAppearanceTest : public ::testing::Test {
protected:
    // The appearance outlives the fixture. Without this the last one reported, dark, would carry
    // over into later tests.
    ~TourAppearanceTest() override { desktop::Appearance::shared().clearReport(); }

    // Without shortcuts the lines speak their versions without keys. The environment asks for less
    // motion, and compositing is reported as off. It points at the fixture's timers, so the
    // controller must go before the fixture does, as it does when a test keeps it in a local.
    std::unique_ptr<OfficeTourController> make() {
        return std::make_unique<OfficeTourController>(OfficeTourController::Setup{
            .cast = {{HarnessID{"office-tour-claude-code"}, "Claude Code", SpriteVariantID{"claude"},
                      "#469C79"},
                     {HarnessID{"office-tour-codex"}, "Codex", SpriteVariantID{"codex"}, "#469C79"}},
            .renderer =
                std::make_shared<AgentIconRenderer>(OfficeArtLocation(art + "/art-manifest.json", art)),
            .officeShortcut = std::nullopt,
            .hudShortcut = std::nullopt,
            .artDirectory = art,
            .practiceDefaultsPath = directory.path() + "/OfficeTour.practice.ini",
            .hudTitle = "Glimagents Practice HUD",
            .environment = TourEnvironment{&timers, clock, [] { return true; }, attachedScreens},
            .compositing = [] { return false; }});
    }

    // Lets tour time run in steps of at most 16 ms, so timers fire in small stages and not in one
    // jump. One second is 62 full steps and a last one of 8 ms. The small limit in the loop keeps
    // a rounding remainder from adding another step.
    void pass(double seconds) {
        for (double left = seconds; left > 1e-9; left -= 0.016) {
            const double step = std::min(0.016, left);
            // The clock moves before the timers, so a callback that reads the time sees the end of
            // the step and not its start.
            clock->advance(std::chrono::nanoseconds(static_cast<long long>(step * 1e9)));
            timers.advance(step);
        }
    }

    // The tour's windows on show, painted where they stand over a wallpaper, in the order they
    // stack: office, card, bubble, guide.
    static QImage desktopPicture(const OfficeTourController& tour) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QImage picture(screen.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(0x5B, 0x6B, 0x7F));
        QPainter painter(&picture);
        for (OfficeTourPanel* panel : {tour.officePanel(), tour.tabPanel(), tour.cardPanel(),
                                       tour.speechPanel(), tour.hintPanel(), tour.guidePanel()}) {
            // Panels are placed in desktop coordinates, while the picture starts at 0, 0. On a
            // screen that begins at x = 100, a panel at x = 120 is painted at x = 20.
            if (panel->isVisible())
                painter.drawPixmap(panel->placedGeometry().topLeft() - screen.topLeft(), panel->grab());
        }
        return picture;
    }

    // Every text of the tour's windows measured, and the desktop saved, light and dark.
    void check(const OfficeTourController& tour, const std::string& name) {
        std::filesystem::create_directories(GLIM_TEST_OUTPUT_DIR);
        for (const bool dark : {false, true}) {
            desktop::Appearance::shared().report({.dark = dark});
            QApplication::processEvents();
            // Counts the texts found, so that a run in which no window is visible fails below and
            // does not pass with nothing measured.
            std::size_t measured = 0;
            for (OfficeTourPanel* panel : tour.panels()) {
                if (!panel->isVisible()) continue;
                for (const auto& sample : testing::shownTexts(*panel)) {
                    ++measured;
                    // Not fatal, so one run lists every text that falls short along with its
                    // window and appearance.
                    EXPECT_GE(sample.ratio, 4.5)
                        << name << (dark ? " dark " : " light ") << panel->windowTitle().toStdString() << " "
                        << testing::describe(sample);
                }
            }
            EXPECT_GE(measured, 3u) << name;
            // Gives names such as "readable-tour-move-dark.png", so the two appearances do not
            // overwrite each other.
            const std::string file = std::string(GLIM_TEST_OUTPUT_DIR) + "/readable-" + name +
                                     (dark ? "-dark" : "-light") + ".png";
            EXPECT_TRUE(desktopPicture(tour).save(QString::fromStdString(file), "PNG")) << file;
        }
    }

    // Declared first because members are made in this order, and Qt needs its application before
    // any widget or pixmap.
    QApplication& application = glim::testing::qtApplication();
    const std::string art = GLIM_ART_BUILD_DIR;
    // Holds the practice settings file, so a run starts without settings left by an earlier one.
    glim::testing::TemporaryDirectory directory;
    desktop::ManualUiTimers timers;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000});
};

TEST_F(TourAppearanceTest, TheTourReadsInBothAppearancesAndItsBarFollowsThem) {
    auto tour = make();
    QScreen* screen = QGuiApplication::primaryScreen();
    // The factor 1.0 makes the x value a double, since braces do not allow an int that is not
    // constant to narrow into one.
    tour->start(screen, {screen->geometry().center().x() * 1.0, 100});
    pass(1);
    ASSERT_EQ(tour->step(), Step::move);
    check(*tour, "tour-move");
    // The practice office's bar is the window material of the appearance.
    for (const bool dark : {false, true}) {
        desktop::Appearance::shared().report({.dark = dark});
        QApplication::processEvents();
        const QImage bar = tour->officePanel()->grab().toImage();
        // Relative luminance runs from 0 for black to 1 for white. The two limits lie far apart,
        // so a bar that ignores the appearance fails one of them.
        const QColor fill = bar.pixelColor(bar.width() - 6, TourOfficeSurface::barHeight / 2);
        if (dark)
            EXPECT_LT(testing::relativeLuminance(fill), 0.06) << fill.name().toStdString();
        else
            EXPECT_GT(testing::relativeLuminance(fill), 0.75) << fill.name().toStdString();
    }
    // Each showMe has to lead to the next step in the list. The fatal check stops the walk at the
    // first step that did not arrive, and two seconds give each move time to finish.
    for (const Step through : {Step::move, Step::tuck, Step::restore, Step::agent}) {
        ASSERT_EQ(tour->step(), through);
        tour->showMe();
        pass(2);
    }
    ASSERT_EQ(tour->step(), Step::request);
    // The step can change before its card is on screen, so this waits for the card. Otherwise
    // check could skip the window that holds the request.
    ASSERT_TRUE(glim::testing::settle([&] { return tour->cardPanel()->isVisible(); }));
    pass(1);
    check(*tour, "tour-request");
}

}  // namespace
}  // namespace glim::app
