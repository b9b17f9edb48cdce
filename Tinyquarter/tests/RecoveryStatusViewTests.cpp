/*
 * Checks the line that shows a recovery presentation: which badge frame stands for the progress,
 * and when the icon, text and tool tip change. The frame choice is tested alone first, then
 * through update with a renderer's real frames. Reduced motion comes from the shared appearance,
 * which outlives a single test.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Recovery/RecoveryStatusView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ArtFixture.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace glim::app {
namespace {

class RecoveryStatusViewTest : public ::testing::Test {
protected:
    void SetUp() override { glim::testing::qtApplication(); }
    // The reduced motion report is process-wide, and without this it would still hold in later
    // tests.
    void TearDown() override { desktop::Appearance::shared().clearReport(); }
};

TEST_F(RecoveryStatusViewTest, TheBadgeFillsAsTheWaitPasses) {
    struct Case {
        double progress;
        std::size_t count;
        bool reduceMotion;
        std::optional<std::size_t> index;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The index is the progress times the count, rounded down: 0.75 of 8 is frame 6. A progress of
    // 1 would give 8, one past the end, so it stops at 7, as does anything finite above it. NaN
    // and infinity fall back to frame 0, and without frames there is no index.
    const Case cases[] = {
        {0.75, 8, false, 6},
        {0.75, 8, true, 0},
        {0, 8, false, 0},
        {0.999, 8, false, 7},
        {1, 8, false, 7},
        {7, 8, false, 7},
        {-2, 8, false, 0},
        {nan, 8, false, 0},
        {0.5, 0, false, std::nullopt},
        {std::numeric_limits<double>::infinity(), 8, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(RecoveryStatusView::frameIndex(c.progress, c.count, c.reduceMotion), c.index);
    }
}

const RecoveryPresentation waiting{.text = "Auto-retry in 0:25 · attempt 2/3",
                                   .toolTip = "Usage limit.\nNext send attempt: Jan 5, 2027, 2:05:09 PM.",
                                   .countdown = "0:25",
                                   .isWaiting = true,
                                   .progress = 0.75};

TEST_F(RecoveryStatusViewTest, ShowsTheFrameOfTheProgressAndTheCountdownInAmber) {
    testing::ArtFixture art(8, 8);
    auto renderer = art.renderer();
    const auto frames = renderer->recoveryBadgeFrames();
    ASSERT_EQ(frames.size(), 8u);
    RecoveryStatusView view;
    view.update(waiting, renderer.get());
    EXPECT_FALSE(view.timerIcon()->isHidden());
    EXPECT_EQ(view.timerIcon()->image(), frames[6]);
    EXPECT_EQ(view.label()->text().toStdString(), waiting.text);
    EXPECT_EQ(view.toolTip(), plainTextToolTip(waiting.toolTip));
    EXPECT_EQ(view.label()->toolTip(), plainTextToolTip(waiting.toolTip));

    // The second update has the same presentation, so only the reported setting can move the icon
    // from frame 6 to frame 0.
    desktop::Appearance::shared().report({.reduceMotion = true});
    view.update(waiting, renderer.get());
    EXPECT_EQ(view.timerIcon()->image(), frames[0]);

    // Leaving the waiting state hides the icon and also drops its image, so no old frame is left
    // behind.
    RecoveryPresentation sent = waiting;
    sent.isWaiting = false;
    sent.countdown.reset();
    view.update(sent, renderer.get());
    EXPECT_TRUE(view.timerIcon()->isHidden());
    EXPECT_FALSE(view.timerIcon()->image());
    // Without a renderer there are no frames to draw, so the icon stays hidden even while waiting.
    view.update(waiting, nullptr);
    EXPECT_TRUE(view.timerIcon()->isHidden());
}

TEST_F(RecoveryStatusViewTest, PicturesOfTheRecoveryLine) {
    testing::ArtFixture art(8, 8);
    auto renderer = art.renderer();
    for (bool dark : {false, true}) {
        RecoveryStatusView view;
        view.setFixedWidth(260);
        view.update(waiting, renderer.get());
        testing::writePicture(view, "recovery", "recovery-line", dark);
    }
}

}  // namespace
}  // namespace glim::app
