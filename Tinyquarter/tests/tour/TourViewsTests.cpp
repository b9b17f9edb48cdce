/*
 * Checks the tour's widgets one by one, without the controller that normally runs them. Views take
 * their time, timers and motion setting from environment(), so a test decides which frame is drawn
 * and whether anything idles. Many checks read single pixels or the window mask at places worked
 * out from the sprite's scale. Most tests also save pictures of what they drew to the output
 * directory.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"
#include "Tinyquarter/Tour/OfficeTourGuide.hpp"
#include "Tinyquarter/Tour/OfficeTourPanel.hpp"
#include "Tinyquarter/Tour/TourOfficeSurface.hpp"
#include "Tinyquarter/Tour/TourRoomView.hpp"
#include "Tinyquarter/Tour/TourSpeechView.hpp"

#include <chrono>
#include <filesystem>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Step = OfficeTourStep;

const std::string artDirectory = GLIM_ART_BUILD_DIR;

void writePicture(QWidget& view, QSize asked, const std::string& name) {
    glim::testing::saveGrab(view, asked, std::filesystem::path(GLIM_TEST_OUTPUT_DIR) / (name + ".png"));
}

// Grabbing paints the widget even if it was never shown. Each call renders it again, so the colour
// belongs to its present state. The coordinates are those of the grabbed image.
QColor pixel(QWidget& view, int x, int y) {
    return view.grab().toImage().pixelColor(x, y);
}

class TourViewsTest : public ::testing::Test {
protected:
    // The setting for less motion is read through the fixture each time it is asked for, so a test
    // can flip reduce after making a view. Views must not outlive the fixture.
    TourEnvironment environment() {
        return TourEnvironment{&timers, clock, [this] { return reduce; }};
    }

    QApplication& application = glim::testing::qtApplication();
    desktop::ManualUiTimers timers;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000});
    bool reduce = false;
    // Views receive this as a plain pointer, so it has to outlive them. They are locals of the
    // tests and go first.
    AgentIconRenderer renderer{OfficeArtLocation(artDirectory + "/art-manifest.json", artDirectory)};
};

TEST_F(TourViewsTest, TheGuidePicksItsFrameByItsEnvironmentsClockAndDrawsEveryPose) {
    OfficeTourGuide guide(SpriteVariantID{"claude"}, &renderer, environment());
    // Hanging at the clock's start, without sway: the raised sleeves run up the sprite's sides to the hands.
    guide.show(GuidePose::hanging, {0, 0}, 3, 0);
    // The sprite is centred and reaches 8 of its pixels to each side, so at scale 3 its left edge
    // lies 24 pixels left of the middle. Its feet stand 6 pixels above the bottom. Heights are
    // counted up from there: the sleeve is checked 12 * 3 = 36 pixels up and the hand 23 * 3 = 69.
    const int left = OfficeTourGuide::viewWidth / 2 - 8 * 3;
    const int feet = OfficeTourGuide::viewHeight - 6;
    EXPECT_EQ(pixel(guide, left + 1, feet - 12 * 3), QColor(0x2D, 0x2B, 0x45));
    EXPECT_EQ(pixel(guide, left + 1, feet - 23 * 3), QColor(0xFF, 0xCE, 0xB2));
    for (const auto& [pose, name] :
         std::vector<std::pair<GuidePose, std::string>>{{GuidePose::standing, "guide-standing"},
                                                        {GuidePose::runningLeft, "guide-running-left"},
                                                        {GuidePose::sittingRight, "guide-sitting-right"},
                                                        {GuidePose::hanging, "guide-hanging"}}) {
        guide.show(pose, {0, 0}, 3, 0);
        writePicture(guide, {OfficeTourGuide::viewWidth, OfficeTourGuide::viewHeight}, name);
    }
    const std::size_t running = renderer.clipFrames("claude/walk/east", std::nullopt).size();
    // With a single frame every index would wrap to 0, and the checks below would prove nothing.
    ASSERT_GT(running, 1u);
    clock->advance(std::chrono::milliseconds(500));
    guide.show(GuidePose::runningRight, {0, 0}, 3, 0);
    // 500 ms at 90 ms a frame is 5.6 frames, so frame 5 is showing. The remainder wraps it when
    // the clip is shorter than that.
    EXPECT_EQ(guide.frameIndex(), std::size_t(5) % running) << "a running frame lasts 0.09 s";
    // Idling on screen, each tick reads the clock again.
    guide.QWidget::show();
    guide.startIdle();
    // The clock and the timers are separate. This brings the clock to 590 ms, which is frame 6,
    // and the timers then fire the tick that picks up the new frame.
    clock->advance(std::chrono::milliseconds(90));
    timers.advance(0.22);
    EXPECT_EQ(guide.frameIndex(), std::size_t(6) % running);
    guide.stopIdle();
}

TEST_F(TourViewsTest, WithoutArtTheGuideIsAGreenDiscAndLessMotionMeansNoIdleTimer) {
    reduce = true;
    OfficeTourGuide guide(SpriteVariantID{"claude"}, nullptr, environment());
    guide.show(GuidePose::sittingLeft, {0, 0}, 3, 0);
    EXPECT_EQ(pixel(guide, OfficeTourGuide::viewWidth / 2, OfficeTourGuide::viewHeight - 6 - 8 * 3),
              QColor(0x7F, 0xD0, 0x8F));
    writePicture(guide, {OfficeTourGuide::viewWidth, OfficeTourGuide::viewHeight}, "guide-no-art");
    guide.startIdle();
    EXPECT_FALSE(guide.idles());
    // startIdle asks for the motion setting at the time of the call, so the same guide can idle
    // once less motion is turned off.
    reduce = false;
    guide.startIdle();
    EXPECT_TRUE(guide.idles());
    guide.stopIdle();
    // Stopping a guide that is already still has to be harmless.
    guide.stopIdle();
    EXPECT_FALSE(guide.idles());
}

TEST_F(TourViewsTest, TheSurfaceCountsItsAgentsAndIgnoresASmallPress) {
    auto* room =
        new TourRoomView({SpriteVariantID{"claude"}, SpriteVariantID{"codex"}}, artDirectory, environment());
    TourOfficeSurface surface(room, {SpriteVariantID{"claude"}, SpriteVariantID{"codex"}}, &renderer);
    const QSize surfaceSize(432, 476);
    surface.resize(surfaceSize);
    surface.show(Step::move);
    EXPECT_EQ(surface.headCount(), 2);
    EXPECT_EQ(surface.summaryText(), "2 working");
    EXPECT_FALSE(surface.highlightsFirstHead());
    writePicture(surface, surfaceSize, "surface-move");
    // At this step the summary changes from those working to the one waiting, and the first head
    // is marked for the user to click.
    surface.show(Step::agent);
    EXPECT_EQ(surface.summaryText(), "1 waiting");
    EXPECT_TRUE(surface.highlightsFirstHead());
    EXPECT_TRUE(surface.waiting());
    writePicture(surface, surfaceSize, "surface-agent");
    // Laid out again while on screen, as from `agent` to `request`: the new heads are drawn.
    surface.QWidget::show();
    surface.show(Step::request);
    const QImage bar = surface.grab(QRect(0, 0, 120, TourOfficeSurface::barHeight)).toImage();
    // Counts the pixels of exactly the ring's colour in the first 120 pixels of the bar. Blended
    // edge pixels do not count, so the limit asks for a solid ring and not a stray match.
    int amber = 0;
    for (int y = 0; y < bar.height(); ++y)
        for (int x = 0; x < bar.width(); ++x) amber += bar.pixelColor(x, y) == QColor(0xF2, 0xC1, 0x4E);
    EXPECT_GT(amber, 20) << "the highlighted head's ring";
    writePicture(surface, surfaceSize, "surface-request");

    surface.show(Step::move);
    int drags = 0;
    surface.onDrag = [&](QPoint, QPointF, bool) { ++drags; };
    // On a release Qt reports the buttons still held afterwards, so that event carries none, while
    // a press or move carries the left button.
    const auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, surface.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&surface, &event);
    };
    // A move of 4 across and 3 down is 5 pixels in a straight line, too little for a drag, so
    // neither the move nor the release is reported.
    send(QEvent::MouseButtonPress, {100, 20});
    send(QEvent::MouseMove, {104, 23});
    send(QEvent::MouseButtonRelease, {104, 23});
    EXPECT_EQ(drags, 0);
    // Ten pixels are enough. One call comes from the move and one from the release, which makes
    // two.
    send(QEvent::MouseButtonPress, {100, 20});
    send(QEvent::MouseMove, {110, 20});
    send(QEvent::MouseButtonRelease, {112, 20});
    EXPECT_EQ(drags, 2);
}

TEST_F(TourViewsTest, TheGoodbyeBubbleIsShorterAndEveryTailIsDrawn) {
    const OfficeTourLine hello = line(Step::move, std::nullopt, std::nullopt, "");
    // A copy that differs only in its final flag, so the whole difference in height, 39 pixels,
    // comes from that flag and not from other words.
    OfficeTourLine last = hello;
    last.final = true;
    const TourSpeechView normal(hello, SpeechTail::below, {}, {}, 100);
    const TourSpeechView goodbye(last, SpeechTail::below, {}, {}, 100);
    EXPECT_EQ(normal.height() - goodbye.height(), 39);
    for (const auto& [tail, name] :
         std::vector<std::pair<SpeechTail, std::string>>{{SpeechTail::left, "bubble-left"},
                                                         {SpeechTail::right, "bubble-right"},
                                                         {SpeechTail::above, "bubble-above"},
                                                         {SpeechTail::below, "bubble-below"}}) {
        TourSpeechView bubble(hello, tail, {}, {},
                              tail == SpeechTail::left || tail == SpeechTail::right ? 40 : 120);
        // An empty outline would mean a bubble without a tail on that side.
        EXPECT_FALSE(bubble.tailOutline().isEmpty()) << name;
        // A bubble sizes itself to its text as it is made, and nothing lays it out again.
        writePicture(bubble, bubble.size(), name);
    }
}

TEST_F(TourViewsTest, TheRoomLandsTheGuideOnceAndSaysWhenItsArtIsMissing) {
    TourRoomView room({SpriteVariantID{"claude"}, SpriteVariantID{"codex"}}, artDirectory, environment());
    ASSERT_TRUE(room.hasScene());
    EXPECT_EQ(room.guidePoint(), QPointF(232, 208));
    // Admitting the guide twice has to be harmless: it has arrived after the first call and stays
    // so after the second.
    room.admitGuide();
    EXPECT_TRUE(room.guideArrived());
    room.admitGuide();
    EXPECT_TRUE(room.guideArrived());
    writePicture(room, glim::testing::askedSize(room), "room");

    // Without an art directory there is no scene, and a notice takes its place. The guide has
    // nowhere to land, so admitting it must not count as an arrival.
    TourRoomView bare({SpriteVariantID{"claude"}}, std::nullopt, environment());
    EXPECT_FALSE(bare.hasScene());
    // Fatal, because the next check reads through this pointer.
    ASSERT_NE(bare.notice(), nullptr);
    EXPECT_EQ(bare.notice()->text(), "Office artwork unavailable. You can still try the controls.");
    bare.admitGuide();
    EXPECT_FALSE(bare.guideArrived());
}

TEST_F(TourViewsTest, TheCursorPropsAreInTheShippedArt) {
    for (const char* name : {"tour/hand-closed", "tour/hand-pointing"}) {
        const std::optional<QImage> image = renderer.propImage(name);
        // An image missing from the art gives an empty optional, so this has to stop the test
        // before it is read.
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->size(), QSize(14, 14)) << name;
        QLabel shown;
        // Doubling 14 to 28 with the fast transformation repeats each pixel, which keeps the edges
        // hard.
        shown.setPixmap(
            QPixmap::fromImage(image->scaled(28, 28, Qt::KeepAspectRatio, Qt::FastTransformation)));
        shown.resize(28, 28);
        writePicture(shown, {28, 28},
                     std::string("cursor-") +
                         (std::string(name).find("closed") != std::string::npos ? "closed" : "pointing"));
    }
}

// Without a compositing manager (none runs offscreen) a see-through panel is cut to what its
// content paints, and follows it as it changes; a rounded one is cut to its corners.
TEST_F(TourViewsTest, WithoutACompositorAPanelIsCutToWhatItPaints) {
    auto* guide = new OfficeTourGuide(SpriteVariantID{"claude"}, &renderer, environment());
    OfficeTourPanel panel("Tour guide", guide, true);
    EXPECT_TRUE(panel.windowFlags() & Qt::X11BypassWindowManagerHint)
        << "no frame of the window manager takes clicks";
    panel.resize(OfficeTourGuide::viewWidth, OfficeTourGuide::viewHeight);
    guide->show(GuidePose::standing, {0, 0}, 3, 0);
    panel.show();
    // The events have to run before the mask is read, both here and after each later change, so
    // the panel can follow what its content painted.
    application.processEvents();
    const int middle = OfficeTourGuide::viewWidth / 2;
    const int feet = OfficeTourGuide::viewHeight - 6;
    EXPECT_TRUE(panel.mask().contains(QPoint(middle, feet - 10 * 3))) << "the body";
    // Points outside the mask belong to whatever window lies beneath, so clicks around the guide
    // are not caught by its panel.
    EXPECT_FALSE(panel.mask().contains(QPoint(2, 2))) << "above the head";
    EXPECT_FALSE(panel.mask().contains(QPoint(middle, feet + 3))) << "below the feet";
    // y grows downwards, so a smaller top means a taller shape. At scale 3 the mask must reach
    // more than 32 * 2 = 64 pixels above the feet; the same limit is used the other way round
    // after the guide shrinks.
    EXPECT_LT(panel.mask().boundingRect().top(), feet - 32 * 2) << "taller than a sprite at scale 2";

    guide->show(GuidePose::hanging, {0, 0}, 2, 0);
    application.processEvents();
    // The hand seen at scale 3 in the first test, now at scale 2: 16 pixels left of the middle,
    // one pixel in, and 46 above the feet.
    EXPECT_TRUE(panel.mask().contains(QPoint(middle - 8 * 2 + 1, feet - 23 * 2))) << "a raised hand";
    EXPECT_GE(panel.mask().boundingRect().top(), feet - 32 * 2) << "the shape shrank with the guide";

    // An opaque panel with a corner radius of 10 and nothing painted inside. Its shape comes from
    // its size, so the centre is kept and the outermost corner pixel is cut away.
    OfficeTourPanel tab("Restore practice office", new QWidget, false, 10);
    tab.resize(50, 52);
    tab.show();
    application.processEvents();
    EXPECT_FALSE(tab.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(tab.mask().contains(QPoint(25, 26)));
    EXPECT_FALSE(tab.mask().contains(QPoint(0, 0)));
}

}  // namespace
}  // namespace glim::app
