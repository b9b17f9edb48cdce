/*
 * Checks the drawing of the welcome screen's office, from pure functions of time and place up to
 * finished pixels. Positions, hops, confetti and sparkles are asked for directly, with the time as
 * an argument. The view itself runs on ManualUiTimers, which give it both its timers and its
 * clock, so frames can be counted exactly as a test moves the time on. Images are compared at
 * chosen pixels, and some are also saved for a person to look at.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "ProjectArt.hpp"
#include "Tinyquarter/FirstRun/Welcome/WelcomeAgentButton.hpp"
#include "Tinyquarter/FirstRun/Welcome/WelcomeOfficeView.hpp"
#include "Tinyquarter/FirstRun/Welcome/WelcomeProgress.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QCryptographicHash>

namespace glim::app {
namespace {

using Slot = WelcomeOfficeView::Slot;
using Mood = WelcomeOfficeView::Mood;

// The folder sits beside the test output directory, not in it. It is created on demand because
// QImage::save makes no folders, and calling this again when it exists does no harm.
std::filesystem::path outputFolder() {
    const auto folder = std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / "first-run";
    std::filesystem::create_directories(folder);
    return folder;
}

QColor pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// Index 0 is the guide, at 90, the middle of the 180-pixel room. The others are placed in turn to
// the left and right, 24 pixels apart for up to three characters and 18 from four on: with five,
// the offsets are 0, −18, +18, −36 and +36.
TEST(WelcomeOfficeTest, CharactersStandCentredAroundTheGuide) {
    const struct {
        int count;
        std::vector<int> xs;
    } cases[] = {
        {1, {90}}, {2, {90, 66}}, {3, {90, 66, 114}}, {4, {90, 72, 108, 54}}, {5, {90, 72, 108, 54, 126}},
    };
    for (const auto& row : cases) {
        std::vector<int> xs;
        for (int i = 0; i < row.count; ++i) xs.push_back(WelcomeOfficeView::slot(i, row.count).x);
        EXPECT_EQ(xs, row.xs) << row.count << " characters";
    }
    EXPECT_EQ(WelcomeOfficeView::slot(0, 3), (Slot{90, 53})) << "the guide stands two rows nearer";
    EXPECT_EQ(WelcomeOfficeView::slot(1, 3), (Slot{66, 51}));
}

// Character 0 is highest at 0.19 s and back on the floor by 0.38 s. Character 1 reaches the same
// height at 0.265 s, 0.075 s later, and has not left the floor at 0.07 s. A time before the
// arrival, such as −0.1, gives 0.
TEST(WelcomeOfficeTest, EachCharacterHopsOnceInTurn) {
    const struct {
        double since;
        int index;
        int height;
    } cases[] = {
        {0, 0, 0},    {0.19, 0, 5},  {0.095, 0, 4}, {0.379, 0, 0}, {0.38, 0, 0},
        {0.07, 1, 0}, {0.265, 1, 5}, {0.5, 2, 1},   {-0.1, 0, 0},
    };
    for (const auto& row : cases)
        EXPECT_EQ(WelcomeOfficeView::hopHeight(row.since, row.index), row.height)
            << row.since << " s, character " << row.index;
}

TEST(WelcomeOfficeTest, ConfettiRisesFromTheMiddleInWavesAndIsGoneAfterItsFlight) {
    EXPECT_EQ(WelcomeOfficeView::confetti(0).size(), 7u) << "the first wave: pieces 0, 9, 18 … 54";
    const auto early = WelcomeOfficeView::confetti(0);
    for (const auto& piece : early) EXPECT_EQ(piece.rect.topLeft(), QPoint(90, 44));
    // By now every wave has started and none has landed. The 60 pieces leave in nine waves 0.04 s
    // apart, the last at 0.32 s.
    EXPECT_EQ(WelcomeOfficeView::confetti(0.5).size(), 60u);
    // The last wave starts at 0.32 s and flies for 1.6 s, so it lands at 1.92 s.
    EXPECT_TRUE(WelcomeOfficeView::confetti(1.95).empty()) << "every piece has landed";
    const auto middle = WelcomeOfficeView::confetti(0.8);
    const auto piece1 = std::find_if(middle.begin(), middle.end(), [](const auto& piece) {
        return piece.colour == QColor(0xFF, 0xE4, 0x62);
    });
    ASSERT_NE(piece1, middle.end());
    // Piece 1 at p = (0.8 − 0.04) / 1.6 = 0.475: x = 90 + round(0.475 · 1.5 · 36), y = round(18p² + 44 −
    // 4p(1−p)·33). Piece 1's colour comes first in the list. Height 3: sin(16 · 0.8 + 1) is above 0.4.
    EXPECT_EQ(piece1->rect, QRect(116, 15, 2, 3));
}

TEST(WelcomeOfficeTest, SparklesTwinkleThroughTheirFiveStates) {
    // Looks for the sparkle by the one pixel that its wide and its narrow shape share, (102, 13).
    // If nothing covers that pixel, the result is an empty rectangle and an invalid colour.
    const auto at = [](double clock) {
        for (const auto& piece : WelcomeOfficeView::sparkles(clock)) {
            if (piece.rect.contains(102, 13)) return std::pair(piece.rect, piece.colour);
        }
        return std::pair(QRect(), QColor());
    };
    // Each state lasts 0.34 s, and five of them make up the 1.7 s cycle, so the clocks below are
    // multiples of 0.34.
    EXPECT_EQ(at(0), std::pair(QRect(101, 13, 3, 1), QColor(Qt::white)));
    EXPECT_EQ(at(0.34), std::pair(QRect(101, 13, 3, 1), QColor(Qt::white)));
    EXPECT_EQ(at(0.68), std::pair(QRect(101, 13, 3, 1), QColor(0xFF, 0xFC, 0xD2)));
    EXPECT_EQ(at(1.02), std::pair(QRect(102, 13, 1, 1), QColor(Qt::white)));
    EXPECT_EQ(at(1.36).first, QRect()) << "dark in its fifth state";
    EXPECT_EQ(at(1.71), at(0.01)) << "a cycle lasts 1.7 s";
}

class WelcomeOfficeViewTest : public ::testing::Test {
protected:
    WelcomeOfficeViewTest() { glim::testing::qtApplication(); }
    // The appearance is shared by the whole process. Without this, the reduced motion that one
    // test reports would stop the animation in the tests after it.
    ~WelcomeOfficeViewTest() override { desktop::Appearance::shared().clearReport(); }

    // The view's clock reads the same timers that fire its frames, so advance() moves both
    // together. The view keeps a reference to the fixture, which is fine as each test's view is a
    // local and goes first.
    std::unique_ptr<WelcomeOfficeView> shownView(std::shared_ptr<AgentIconRenderer> renderer = nullptr) {
        auto view =
            std::make_unique<WelcomeOfficeView>(std::move(renderer), timers, [this] { return timers.now(); });
        view->show();
        // Showing takes effect through Qt's events, so the view may not animate yet when show()
        // returns.
        EXPECT_TRUE(glim::testing::settle([&] { return view->animates(); }));
        return view;
    }

    desktop::ManualUiTimers timers;
};

// 1/15 s frames while the cast arrives (ticks at k/15 up to the one past 0.7 s), then 0.22 s.
TEST_F(WelcomeOfficeViewTest, FramesComeFastAfterAnArrivalThenAtTheIdlePace) {
    auto view = shownView();
    view->update({SpriteVariantID{"a"}}, Mood::heart, false);
    const int before = view->timedFrames();
    // Brings the time to 0.74 s in small steps. The eleventh frame is at 11/15 ≈ 0.733 s, the
    // first one past 0.7 s, and the next is not due before 0.953 s.
    for (int step = 0; step < 74; ++step) timers.advance(0.01);
    EXPECT_EQ(view->timedFrames() - before, 11) << "k/15 for k = 1 … 11";
    // Now at 0.96 s, just past the idle frame due at 0.733 + 0.22 = 0.953 s.
    timers.advance(0.22);
    EXPECT_EQ(view->timedFrames() - before, 12);
    // Two more idle frames, at 1.173 s and 1.393 s, by the time of 1.40 s.
    timers.advance(0.44);
    EXPECT_EQ(view->timedFrames() - before, 14);
    EXPECT_EQ(timers.activeCount(), 1u);

    view->hide();
    EXPECT_EQ(timers.activeCount(), 0u) << "no timer while hidden";
    // A whole second would hold several idle frames, so an unchanged count shows that hiding
    // really stops them.
    timers.advance(1);
    EXPECT_EQ(view->timedFrames() - before, 14);

    view->show();
    ASSERT_TRUE(glim::testing::settle([&] { return timers.activeCount() == 1; }));
    desktop::Appearance::shared().report({.dark = false, .reduceMotion = true});
    EXPECT_EQ(timers.activeCount(), 0u) << "no timer with reduced motion";
    EXPECT_FALSE(view->animates());
}

TEST_F(WelcomeOfficeViewTest, TheSameUpdateReplaysNothingAndAnIdleLessViewStopsAfterTheArrival) {
    auto view = shownView();
    view->update({SpriteVariantID{"a"}}, Mood::heart, false);
    timers.advance(1);
    const int settled = view->timedFrames();
    view->update({SpriteVariantID{"a"}}, Mood::heart, false);
    // Moves to 1.1 s. A replayed arrival would have drawn a frame 1/15 s after the update, at
    // about 1.067 s, and so raised the count.
    timers.advance(0.1);
    EXPECT_EQ(view->timedFrames(), settled)
        << "no new arrival: the next frame is still the idle one at 1.173 s";
    view->setAnimatesWhileIdle(false);
    // The new mood makes this update differ from the last, so frames are drawn again even with the
    // idle animation off.
    view->update({SpriteVariantID{"a"}}, Mood::key, false);
    // Longer than the 0.7 s of the arrival, so its frames are over and the timer should be gone.
    timers.advance(0.8);
    const int stopped = view->timedFrames();
    EXPECT_GT(stopped, settled);
    timers.advance(2);
    EXPECT_EQ(view->timedFrames(), stopped);
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(WelcomeOfficeViewTest, TheStillFrameShowsTheRoomTheBubbleAndOpenEyes) {
    const auto renderer = std::make_shared<AgentIconRenderer>(testing::projectRenderer());
    auto view = shownView(renderer);
    view->update({SpriteVariantID{"claude-code"}, SpriteVariantID{"codex"}}, Mood::heart, false);
    const QImage still = view->frame(WelcomeOfficeView::stillClock);
    // ⌊1.47⌋ is odd: the bubble sits one row above its resting place, its fill at row 9.
    EXPECT_EQ(pixel(still, 88, 9), QColor(0xFF, 0xFD, 0xF4));
    EXPECT_EQ(pixel(still, 88, 8), QColor(0x49, 0x35, 0x4C)) << "the outline above the fill";
    EXPECT_EQ(pixel(still, 87 + 1, 9 + 2), QColor(0xFF, 0x51, 0x66)) << "the heart";
    EXPECT_EQ(pixel(still, 146, 25), QColor(0x74, 0xF9, 0xD3)) << "the eyes are open";
    // 4.25 s lies just after the start of the blink at 4.2 s, so the same pixel must have lost its
    // open-eye colour.
    const QImage blink = view->frame(4.25);
    EXPECT_NE(pixel(blink, 146, 25), QColor(0x74, 0xF9, 0xD3)) << "a blink every 4.2 s";

    const QImage big = view->grab().toImage();
    EXPECT_TRUE(big.save(QString::fromStdString((outputFolder() / "welcome-office-3x.png").string())));
    EXPECT_TRUE(still.save(QString::fromStdString((outputFolder() / "welcome-office-1x.png").string())));

    // The check below uses the pixel that was the bubble's fill at the same clock, so the guide's
    // absence is what changes it.
    view->setGuideAway(true, 0);
    EXPECT_NE(view->frame(WelcomeOfficeView::stillClock).pixelColor(88, 9), QColor(0xFF, 0xFD, 0xF4))
        << "no bubble while the guide is away";
}

// Looked at in welcome-room-1x.png and welcome-room-3x.png: sky, sun, city, window posts, sill, floor,
// rug, wall panels, ivy and the desk with computer and mug.
TEST_F(WelcomeOfficeViewTest, TheRoomWithoutArtIsDrawnFromItsTablesAlone) {
    // Without a renderer there is no art to load, and the view is never shown: the room can be
    // drawn without either.
    WelcomeOfficeView view(nullptr, timers, [this] { return timers.now(); });
    const QImage& room = view.room();
    ASSERT_EQ(room.size(), QSize(180, 61));
    EXPECT_TRUE(room.save(QString::fromStdString((outputFolder() / "welcome-room-1x.png").string())));
    EXPECT_TRUE(room.scaled(540, 183).save(
        QString::fromStdString((outputFolder() / "welcome-room-3x.png").string())));
    // One spot for each part of the room, so a failure names the part that changed. The hash below
    // catches a change anywhere but cannot say where.
    const struct {
        int x, y;
        QColor colour;
        const char* what;
    } probes[] = {
        {100, 0, QColor(0x64, 0xC5, 0xED), "the top band of the sky"},
        {132, 8, QColor(0xFF, 0xDB, 0x72), "the sun's core"},
        {36, 10, QColor(0xFF, 0xF6, 0xD9), "a window post"},
        {90, 36, QColor(0xFF, 0xF4, 0xD4), "the sill"},
        {10, 20, QColor(0xFF, 0xE1, 0xA0), "the left wall panel"},
        {150, 25, QColor(0x35, 0x54, 0x72), "the screen"},
        {165, 32, QColor(0xFB, 0x76, 0x5A), "the mug"},
        {90, 50, QColor(0x8C, 0xDA, 0xC2), "the rug's middle band"},
    };
    for (const auto& probe : probes) EXPECT_EQ(pixel(room, probe.x, probe.y), probe.colour) << probe.what;
    // The hash covers the raw buffer, so it depends on the image's pixel format and row layout as
    // well as on its colours.
    const QByteArray bytes(reinterpret_cast<const char*>(room.constBits()),
                           static_cast<int>(room.sizeInBytes()));
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString(),
              "4f44bdc31167cdb794a00a30448a8f50a00a067a0df9ab02394191285f0cffb1");
}

TEST(WelcomeControlsTest, TheProgressPillsAndTheAgentCard) {
    glim::testing::qtApplication();
    // Made once, outside the loop, so the same widget has to pick up both the light and the dark
    // accent when it is drawn.
    WelcomeProgress progress(3, 5);
    EXPECT_EQ(progress.size(), QSize(84, 8));
    EXPECT_EQ(progress.accessibleName(), "Step 3 of 5");
    for (const bool dark : {false, true}) {
        // Reported before the card is made and before anything is grabbed, so that both widgets
        // are drawn in the scheme being tested.
        desktop::Appearance::shared().report({.dark = dark});
        WelcomeAgentButton card("Claude Code", "Detected", std::nullopt, true);
        card.resize(card.sizeHint());
        const QImage on = card.grab().toImage();
        EXPECT_TRUE(on.save(QString::fromStdString(
            (outputFolder() / (dark ? "agent-card-dark.png" : "agent-card-light.png")).string())));
        const QColor accent = dark ? QColor(0x8F, 0xD6, 0xA4) : QColor(0x3E, 0x7D, 0x54);
        // The point (195, 29) is sampled again after the click, so the tick is the one thing that
        // differs between the two pictures.
        EXPECT_EQ(on.pixelColor(224 - 31 + 2, 21 + 8), accent) << "the ticked box in the accent";
        // The card was made ticked, so one click clears it.
        card.click();
        EXPECT_FALSE(card.isChecked());
        const QImage off = card.grab().toImage();
        EXPECT_NE(off.pixelColor(224 - 31 + 2, 21 + 8), accent);
        const QImage bar = progress.grab().toImage();
        // Step 3 of 5 is the middle pill, so its centre, (42, 4), is also the centre of the 84 by
        // 8 widget.
        EXPECT_EQ(bar.pixelColor(32 + 10, 4), accent) << "the current step's wide pill";
    }
    // There is no fixture here to do this, and the dark scheme from the loop's last round would
    // otherwise stay for later tests.
    desktop::Appearance::shared().clearReport();
}

}  // namespace
}  // namespace glim::app
