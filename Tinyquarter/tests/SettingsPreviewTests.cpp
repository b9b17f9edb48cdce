/*
 * Checks the small previews of the settings at three levels: the timing and geometry of a frame as
 * plain numbers, the playback of the alert preview, and the pixels that the previews draw.
 * Playback runs on a manual clock and manual timers against an island that only records its calls,
 * so a whole animation passes without waiting. The picture tests grab the widget and sample chosen
 * areas, saving each layout and most alert states as PNG files too. Reduced motion is reported
 * through the process-wide appearance, which the playback fixture clears after each test.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Settings/General/IslandPreviewLayout.hpp"
#include "Tinyquarter/Settings/General/IslandViewPreview.hpp"
#include "Tinyquarter/Settings/General/SettingsAlertPreview.hpp"
#include "Tinyquarter/Settings/General/SettingsLayoutPreview.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <QPushButton>

namespace glim::app {
namespace {

using Animation = IslandPreferences::Animation;

// The rows agree with open = min(elapsed, 0.48, end - elapsed), where the end is 2.94 s for
// landing and 4.72 s for walking. Landing at 2.7 s gives 2.94 - 2.7 = 0.24, and a negative result
// means the animation is over. The character arrives at 0.24 s, so 0.5 s gives 0.26 since
// arriving, and it leaves at 2.0 s when landing or 2.74 s when walking.
TEST(IslandPreviewLayout, OpensPlaysHoldsAndCloses) {
    const struct {
        Animation animation;
        double elapsed;
        bool over;
        double open;
        std::optional<double> sinceLeaving;
        double sinceArriving;
    } cases[] = {
        {Animation::landing, 0, false, 0, std::nullopt, 0},
        {Animation::landing, 0.24, false, 0.24, std::nullopt, 0},
        {Animation::landing, 0.5, false, 0.48, std::nullopt, 0.26},
        {Animation::landing, 2.0, false, 0.48, 0.0, 1.76},
        {Animation::landing, 2.7, false, 0.24, 0.7, 2.46},
        {Animation::landing, 2.95, true, -0.01, 0.95, 2.71},
        {Animation::walking, 2.0, false, 0.48, std::nullopt, 1.76},
        {Animation::walking, 4.7, false, 0.02, 1.96, 4.46},
        {Animation::walking, 4.73, true, -0.01, 1.99, 4.49},
    };
    for (const auto& row : cases) {
        const IslandPreviewFrame frame =
            layoutIsland(row.animation, PreviewDisplay::plain, false, row.elapsed);
        EXPECT_EQ(frame.over, row.over) << row.elapsed;
        EXPECT_NEAR(frame.open, row.open, 1e-9) << row.elapsed;
        // Stops the test on a mismatch, so that the dereference below never meets an empty
        // optional.
        ASSERT_EQ(frame.sinceLeaving.has_value(), row.sinceLeaving.has_value()) << row.elapsed;
        if (row.sinceLeaving) {
            EXPECT_NEAR(*frame.sinceLeaving, *row.sinceLeaving, 1e-9) << row.elapsed;
        }
        EXPECT_NEAR(frame.sinceArriving, row.sinceArriving, 1e-9) << row.elapsed;
    }
    // At rest the frame is fully open even at 0 s elapsed, where a playing one would still be
    // closed.
    const IslandPreviewFrame rest = layoutIsland(Animation::walking, PreviewDisplay::plain, true, 0);
    EXPECT_EQ(rest.open, 0.48);
    EXPECT_FALSE(rest.over);
    // Here y counts up from the bottom: in a picture 112 high the top edge is 112 - 42 - 44 = 26,
    // where the picture test below looks for the island. Both bases are centred on x = 114, as 67
    // + 94 / 2 and 56 + 116 / 2.
    EXPECT_EQ(rest.base, QRectF(67, 42, 94, 44));
    EXPECT_FALSE(rest.attached);
    const IslandPreviewFrame notch = layoutIsland(Animation::walking, PreviewDisplay::notch, true, 0);
    EXPECT_EQ(notch.base, QRectF(56, 48, 116, 44));
    EXPECT_TRUE(notch.attached);
}

// Records what the preview asks of its island.
class RecordingIsland : public PreviewIsland {
public:
    QWidget& view() override { return view_; }
    void setActivity(const IslandActivity& activity) override { activities.push_back(activity); }
    void setAttached(bool attached) override { this->attached = attached; }
    // Adds one entry to poses and one to finals, so equal indexes in the two describe the same
    // call.
    void setPose(Animation, std::optional<double> sinceLeaving, bool final, double sinceArriving) override {
        poses.emplace_back(sinceLeaving, sinceArriving);
        finals.push_back(final);
    }
    // Hands the base back unchanged and notes how far open the preview asked for, which is what
    // the tests read as the state of the animation.
    QRectF shapeFrame(double open, const QRectF& base) override {
        expansions.push_back(open);
        return base;
    }

    QWidget view_;
    std::vector<IslandActivity> activities;
    std::vector<std::pair<std::optional<double>, double>> poses;
    std::vector<double> expansions;
    std::vector<bool> finals;
    // Starts true so that finding it false proves the preview called setAttached.
    bool attached = true;
};

class AlertPreviewTest : public ::testing::Test {
protected:
    void TearDown() override { desktop::Appearance::shared().clearReport(); }

    // The preview is a widget, so the application comes first even when this test runs alone.
    AlertPreviewTest() {
        glim::testing::qtApplication();
        auto owned = std::make_unique<RecordingIsland>();
        // The preview takes ownership below, so this raw pointer is good only as long as the
        // preview lives.
        island = owned.get();
        preview = std::make_unique<SettingsAlertPreview>(nullptr, std::move(owned), timers, clock);
        preview->show();
    }
    // The clock moves before the timers, so a tick fired by timers.advance already reads the new
    // time. The other way round, each tick would draw the frame of the previous step.
    void advance(double seconds) {
        clock->advance(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
        timers.advance(seconds);
    }

    // Timers and clock are declared before the preview, so they outlive it.
    desktop::ManualUiTimers timers;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{0});
    RecordingIsland* island;
    std::unique_ptr<SettingsAlertPreview> preview;
};

TEST_F(AlertPreviewTest, PlaysAtSixtyFramesUntilTheIslandHasClosed) {
    ASSERT_EQ(island->activities.size(), 1U);
    EXPECT_EQ(island->activities[0].event, IslandEvent::input);
    EXPECT_EQ(island->activities[0].characters.at(0).variant.rawValue, "codex");
    EXPECT_FALSE(island->attached);
    preview->replayButton().click();
    ASSERT_TRUE(preview->isPlaying());
    // Comparing the whole list also proves that one click starts a single repeating timer.
    EXPECT_EQ(timers.repeatingIntervals(), std::vector<double>{1.0 / 60});
    advance(1.0);
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_EQ(island->expansions.back(), 0.48);
    // Brings the total to 2.9 s, just short of the 2.94 s at which landing ends; the next 0.1 s
    // passes it.
    advance(1.9);
    EXPECT_TRUE(preview->isPlaying());
    advance(0.1);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_EQ(timers.activeCount(), 0U);
    // At rest the island stays open in its final frame; while playing, no frame is final.
    EXPECT_EQ(island->expansions.back(), 0.48);
    EXPECT_TRUE(island->finals.back());
    EXPECT_EQ(std::count(island->finals.begin(), island->finals.end(), true), 3) << "built, replayed, ended";
    EXPECT_TRUE(std::any_of(island->poses.begin(), island->poses.end(), [](const auto& pose) {
        // Landing leaves at 2.0 s, so the tick at 2.9 s reports about 0.9 s since leaving.
        return pose.first && *pose.first > 0.46;
    })) << "the character left after its hold";
    EXPECT_TRUE(island->view().isVisibleTo(preview.get()));
}

TEST_F(AlertPreviewTest, RestsWhenHiddenDisabledShowingTheLiveMockOrWithReducedMotion) {
    preview->replayButton().click();
    preview->hide();
    EXPECT_FALSE(preview->isPlaying());
    preview->show();

    preview->configure(false, Animation::walking, true, true);
    EXPECT_TRUE(preview->isPlaying());
    // The live mock replaces the island, so the view is hidden and the replay button stays but is
    // disabled.
    preview->configure(true, Animation::walking, true, false);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_FALSE(preview->replayButton().isEnabled());
    EXPECT_FALSE(island->view().isVisibleTo(preview.get()));
    // A true last argument does not start playback while the third one turns alerts off, and here
    // the replay button is hidden, not just disabled.
    preview->configure(false, Animation::walking, false, true);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_FALSE(preview->replayButton().isVisibleTo(preview.get()));

    desktop::Appearance::shared().report({.reduceMotion = true});
    preview->configure(false, Animation::landing, true, true);
    EXPECT_FALSE(preview->isPlaying());
    desktop::Appearance::shared().report({.reduceMotion = false});
    // click() does nothing on a disabled button, so this also shows that the button works again
    // after the live mock.
    preview->replayButton().click();
    EXPECT_TRUE(preview->isPlaying());
    desktop::Appearance::shared().report({.reduceMotion = true});
    // A tenth of a second is far from the end of the animation, so it is the reduced motion that
    // stops playback here.
    advance(0.1);
    EXPECT_FALSE(preview->isPlaying());
}

// One pixel with all three channels above 220 is enough, which finds thin or smoothed text.
// QRect's bottom() and right() are the last row and column inside it, hence the <= in both loops.
bool whiteIn(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.red() > 220 && colour.green() > 220 && colour.blue() > 220) return true;
        }
    }
    return false;
}

void save(QWidget& view, const std::string& name) {
    glim::testing::saveGrab(
        view, glim::testing::askedSize(view),
        std::filesystem::path(GLIM_BUILD_TREE) / "test-output/settings" / (name + ".png"));
}

TEST(AlertPreviewPicture, DrawsTheScreenTopItsClockAndAlertsOff) {
    glim::testing::qtApplication();
    desktop::ManualUiTimers timers;
    // Without a renderer or an island only the preview's own drawing is in the picture, and hiding
    // the replay button keeps that out as well.
    SettingsAlertPreview preview(nullptr, nullptr, timers, std::make_shared<ManualClock>(Date{0}));
    preview.replayButton().hide();
    QImage shown = preview.grab().toImage();
    save(preview, "alert-preview");
    // The gradient runs from dark blue at the bottom left to pale green at the top right.
    const QColor low = shown.pixelColor(6, 106);
    const QColor high = shown.pixelColor(221, 30);
    EXPECT_LT(low.lightness(), 80);
    EXPECT_GT(high.lightness(), 150);
    EXPECT_GT(high.green(), high.red());
    EXPECT_TRUE(whiteIn(shown, QRect(194, 4, 30, 13)));
    // The middle must be free of white while alerts are on, or finding white there once they are
    // off would prove nothing.
    EXPECT_FALSE(whiteIn(shown, QRect(80, 55, 70, 25)));

    preview.configure(false, Animation::landing, false, false);
    shown = preview.grab().toImage();
    save(preview, "alert-preview-off");
    EXPECT_TRUE(whiteIn(shown, QRect(80, 55, 70, 25)));

    // The live notification's mock: a dark banner with its amber "Review" button.
    const QPoint review(150, 112 - 21 - 4);
    // The same point is sampled before the mock is shown, so the later match can only come from
    // its button.
    EXPECT_NE(shown.pixelColor(review), QColor("#F0BE68"));
    preview.configure(true, Animation::landing, true, false);
    shown = preview.grab().toImage();
    save(preview, "alert-preview-live");
    EXPECT_EQ(shown.pixelColor(review), QColor("#F0BE68"));
    EXPECT_LT(shown.pixelColor(100, 80).lightness(), 50);
    EXPECT_TRUE(whiteIn(shown, QRect(24, 112 - 31 - 14, 110, 14))) << "Agent needs input";
}

// Counts pixels of lightness below 30 on Qt's scale of 0 to 255; each true comparison adds one.
int darkIn(const QImage& image, const QRect& area) {
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) dark += image.pixelColor(x, y).lightness() < 30;
    }
    return dark;
}

TEST(AlertPreviewPicture, TheIslandRestsOpenUnderTheMenuBarAndGoesWithTheAlerts) {
    glim::testing::qtApplication();
    const std::string art = GLIM_ART_BUILD_DIR;
    auto renderer = std::make_shared<AgentIconRenderer>(OfficeArtLocation(art + "/art-manifest.json", art));
    desktop::ManualUiTimers timers;
    const auto clock = std::make_shared<ManualClock>(Date{0});
    SettingsAlertPreview preview(renderer, std::make_unique<IslandViewPreview>(renderer, clock), timers,
                                 clock);
    // 94 by 44 points, 26 below the top, centred.
    const QRect island(67, 26, 94, 44);
    QImage shown = preview.grab().toImage();
    save(preview, "alert-preview-island");
    // More than half of the 94 * 44 = 4136 pixels must be dark, which leaves room for the
    // character and rounded corners. The zero count beside it shows that the background is not
    // dark enough to be mistaken for the island.
    EXPECT_GT(darkIn(shown, island), island.width() * island.height() / 2);
    EXPECT_EQ(darkIn(shown, QRect(10, 80, 40, 20)), 0);
    preview.configure(false, Animation::landing, false, false);
    shown = preview.grab().toImage();
    EXPECT_EQ(darkIn(shown, island), 0);
}

// Tops are written as the picture's height of 83 less the distance from the bottom and the face's
// size: 83 - 64 - 16 = 3 for the small faces and 83 - 25 - 32 = 26 for the bar's.
TEST(LayoutPreviewPicture, DrawsTheFacesWhereEachLayoutPutsThem) {
    glim::testing::qtApplication();
    const std::string art = GLIM_ART_BUILD_DIR;
    auto renderer = std::make_shared<AgentIconRenderer>(OfficeArtLocation(art + "/art-manifest.json", art));
    const struct {
        OfficePresentation choice;
        int faceTop;
        int size;
        bool dots;
    } cases[] = {
        {OfficePresentation::floatingOffice, 83 - 64 - 16, 16, false},
        {OfficePresentation::floatingBar, 83 - 25 - 32, 32, false},
        {OfficePresentation::windowed, 83 - 64 - 16, 16, true},
    };
    for (const auto& row : cases) {
        SettingsLayoutPreview preview(renderer, row.choice);
        const QImage shown = preview.grab().toImage();
        // Below the faces every layout shows the bare panel.
        const QRgb panel = shown.pixel(90, 60);
        EXPECT_LT(qRed(panel), 40);
        save(preview, "layout-preview-" + std::string(toString(row.choice)));
        const double step = row.size == 32 ? 55 : 31;
        const double shift = row.size == 32 ? 7 : 4;
        for (int index = 0; index < 3; ++index) {
            // The middle face sits slightly left of x = 90. Small faces start at 47, 78 and 109,
            // as in 31 * -1 + 90 - 8 - 4 = 47, and the bar's at 12, 67 and 122.
            const int left = static_cast<int>(step * (index - 1) + 90 - row.size / 2.0 - shift);
            int drawn = 0;
            for (int y = row.faceTop; y < row.faceTop + row.size; ++y) {
                for (int x = left; x < left + row.size; ++x) drawn += shown.pixel(x, y) != panel;
            }
            // A quarter of the square must differ from the panel, 64 pixels for a small face and
            // 256 for a large one, since a face does not fill its square.
            EXPECT_GT(drawn, row.size * row.size / 4) << toString(row.choice) << " face " << index;
        }
        const QColor dot = shown.pixelColor(12, 83 - 69 - 3);
        // Tests for a reddish dot at (12, 11), which only the windowed layout may show; the other
        // two must fail the same colour test.
        EXPECT_EQ(dot.red() > 200 && dot.green() < 150, row.dots) << toString(row.choice);
        // The bar leaves the top of the picture empty.
        EXPECT_EQ(shown.pixel(90, 2) == panel, row.choice != OfficePresentation::floatingBar)
            << toString(row.choice);
    }
}

}  // namespace
}  // namespace glim::app
