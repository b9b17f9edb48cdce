/*
 * Tests the agent's avatar, its pane portrait and the pinned speech box by what they report and
 * paint. The art comes from ArtFixture, and ManualUiTimers moves time only when a test calls
 * advance(), so animation steps can be checked one by one. Fixture, renderer and timers are
 * declared before the views that take them by reference and so outlive them. Views are shown where
 * timers or painting matter, since animation runs only while a view is visible.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"
#include "Tinyquarter/Pane/PanePortraitView.hpp"
#include "Tinyquarter/Pane/PinnedSpeechView.hpp"
#include "Tinyquarter/Team/TeamProseView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/tests/ArtFixture.hpp"
#include "Tinyquarter/tests/PaintRegions.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Look = AgentAvatarView::Look;
using Style = AgentIconRenderer::Style;

const SpriteVariantID claude{"claude"};

// The defaults give an awake, watched head without marks, so a case spells out just what it
// changes.
Look look(GlyphState state, Style style = Style::head, bool sleeping = false, bool unwatched = false,
          std::optional<WatchBadge> watch = std::nullopt,
          std::optional<RecoveryMark> recovery = std::nullopt) {
    return Look{claude,           std::nullopt,       state, style, sleeping, unwatched,
                std::move(watch), std::move(recovery)};
}

TEST(AgentAvatar, FramesFollowStyleAndBadge) {
    testing::ArtFixture art;
    auto renderer = art.renderer();
    desktop::ManualUiTimers timers;
    struct Case {
        const char* name;
        Look look;
        QSize size;
        QRectF character;
        QRectF badge;
        std::size_t frames;
    };
    const RecoveryMark recovery{5, "Retrying at 14:05"};
    // Frames are measured from the bottom left with y upwards: the working badge on a head spans y
    // 11.5 to 34, the avatar's full height, and so sits at the top right. The fixture's art
    // decides the frame counts, such as two for sleeping. Quiet keeps a badge frame but has no
    // picture to show in it. The last case also sets sleeping, which unwatched outranks as well.
    const std::vector<Case> cases = {
        {"head, unwatched",
         look(GlyphState::working, Style::head, false, true),
         {40, 34},
         {0, 1, 32, 32},
         {22, 18, 16, 16},
         1},
        {"head, recovering",
         look(GlyphState::working, Style::head, false, false, std::nullopt, recovery),
         {40, 34},
         {0, 1, 32, 32},
         {24, 15, 13, 15},
         1},
        {"head, working",
         look(GlyphState::working, Style::head),
         {40, 34},
         {0, 1, 32, 32},
         {22, 11.5, 18, 22.5},
         4},
        {"head, quiet",
         look(GlyphState::quiet, Style::head),
         {40, 34},
         {0, 1, 32, 32},
         {22, 11.5, 18, 22.5},
         0},
        {"body, sleeping",
         look(GlyphState::working, Style::body, true),
         {48, 68},
         {0, 2, 32, 64},
         {26, 44, 24, 24},
         2},
        {"body, blocked",
         look(GlyphState::blocked, Style::body),
         {48, 68},
         {0, 2, 32, 64},
         {28, 43, 20, 25},
         1},
        {"unwatched wins over recovery",
         look(GlyphState::working, Style::head, true, true, std::nullopt, recovery),
         {40, 34},
         {0, 1, 32, 32},
         {22, 18, 16, 16},
         1},
    };
    for (const Case& c : cases) {
        AgentAvatarView avatar(*renderer, c.look, timers);
        EXPECT_EQ(avatar.size(), c.size) << c.name;
        EXPECT_EQ(avatar.characterFrame(), c.character) << c.name;
        EXPECT_EQ(avatar.badgeFrame(), c.badge) << c.name;
        EXPECT_EQ(avatar.badgeFrames().size(), c.frames) << c.name;
        EXPECT_EQ(avatar.shownFrame().has_value(), c.frames > 0) << c.name;
    }
    AgentAvatarView recovering(*renderer, cases[1].look, timers);
    // Step 5 of five frames is frame 2, the file's image 2.
    EXPECT_EQ(recovering.badgeFrames()[0].pixels().pixel(6, 7),
              renderer->recoveryBadgeFrames()[2].pixels().pixel(6, 7));
    EXPECT_EQ(recovering.toolTip(), "Retrying at 14:05");
    AgentAvatarView grey(*renderer, cases[0].look, timers);
    ASSERT_TRUE(grey.characterImage());
    // In the fixture's coded pixels red is 8 × x and blue is 100, which can never be equal, so
    // equal channels show that the unwatched character was turned grey.
    const QRgb pixel = grey.characterImage()->pixels().pixel(3, 3);
    EXPECT_EQ(qRed(pixel), qGreen(pixel));
    EXPECT_EQ(qGreen(pixel), qBlue(pixel));
}

TEST(AgentAvatar, RecoveryStepsPickTheirFrame) {
    // Steps run from 0 to 10 and are spread over the frames there are. The expected values fit
    // step × (frames − 1) / 10: 5 × 8 / 10 = 4 and 5 × 4 / 10 = 2. Steps outside the range are
    // held to its ends, -3 to 0 and 14 to 10. Without a step or without frames there is no index.
    const std::vector<std::tuple<std::optional<int>, std::size_t, std::optional<std::size_t>>> cases = {
        {0, 9, 0},
        {10, 9, 8},
        {5, 9, 4},
        {5, 5, 2},
        {-3, 9, 0},
        {14, 9, 8},
        {std::nullopt, 9, std::nullopt},
        {5, 0, std::nullopt}};
    for (const auto& [step, frames, index] : cases) {
        EXPECT_EQ(AgentAvatarView::recoveryFrameIndex(step, frames), index)
            << step.value_or(-99) << "/" << frames;
    }
}

TEST(AgentAvatar, LabelsSayWhatThePictureShows) {
    const WatchBadge watch{"Pi", SpriteVariantID{"pi"}, true};
    const RecoveryMark recovery{3, "Retrying in 2 minutes"};
    // Unwatched and sleeping take the place of the glyph state, even of blocked. The recovery text
    // and then the watcher are added after the state.
    const std::vector<std::pair<Look, QString>> cases = {
        {look(GlyphState::working, Style::head, false, true), "claude, not watched"},
        {look(GlyphState::blocked, Style::head, true), "claude, sleeping"},
        {look(GlyphState::quiet), "claude, quiet"},
        {look(GlyphState::blocked), "claude, needs approval"},
        {look(GlyphState::errored), "claude, errored"},
        {look(GlyphState::working, Style::head, false, false, watch, recovery),
         "claude, working, Retrying in 2 minutes, Watched by Pi"},
    };
    for (const auto& [look, label] : cases) EXPECT_EQ(AgentAvatarView::accessibleLabel(look), label);
}

// Constructing an avatar starts nothing. A timer exists between show() and hide(), and only for a
// badge with more than one frame.
TEST(AgentAvatar, BadgeTimersRunOnlyWhileShown) {
    testing::ArtFixture art;
    auto renderer = art.renderer();
    desktop::ManualUiTimers timers;
    AgentAvatarView working(*renderer, look(GlyphState::working), timers);
    EXPECT_EQ(timers.activeCount(), 0u);
    working.show();
    EXPECT_EQ(timers.repeatingIntervals(), std::vector<double>{0.3});
    std::vector<std::size_t> shown;
    // A step of 0.3 does not always bring a new frame: the third reading is 2 again. Counting
    // steps modulo four would give 1, 2, 3, 0, 1, 2.
    for (int step = 0; step < 6; ++step) {
        timers.advance(0.3);
        shown.push_back(*working.shownFrame());
    }
    EXPECT_EQ(shown, (std::vector<std::size_t>{1, 2, 2, 3, 0, 1}));
    working.hide();
    EXPECT_EQ(timers.activeCount(), 0u);
    // One step after the second show the frame is 1, as after the first, so the loop starts over.
    working.show();
    timers.advance(0.3);
    EXPECT_EQ(*working.shownFrame(), 1u);
    // The avatars share timers, so this one is hidden first; otherwise its 0.3 would still be
    // among the intervals checked next.
    working.hide();

    AgentAvatarView sleeping(*renderer, look(GlyphState::working, Style::body, true), timers);
    sleeping.show();
    EXPECT_EQ(timers.repeatingIntervals(), std::vector<double>{0.8});
    timers.advance(0.8);
    EXPECT_EQ(*sleeping.shownFrame(), 1u);
    timers.advance(0.8);
    EXPECT_EQ(*sleeping.shownFrame(), 0u);
    sleeping.hide();

    AgentAvatarView blocked(*renderer, look(GlyphState::blocked), timers);
    blocked.show();
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST(AgentAvatar, ABadgeStepRepaintsOnlyTheBadge) {
    testing::ArtFixture art;
    auto renderer = art.renderer();
    desktop::ManualUiTimers timers;
    for (const Look& shown : {look(GlyphState::working), look(GlyphState::working, Style::body, true)}) {
        AgentAvatarView avatar(*renderer, shown, timers);
        avatar.show();
        // Lets the first full paint happen before recording begins, as it would count as a region
        // too.
        QApplication::processEvents();
        testing::PaintRegions painted(avatar);
        // Turns the y-up frame into widget coordinates. For the working head y is 34 − (11.5 +
        // 22.5) = 0, and the height 22.5 is rounded out to 23. The sleeping body's badge reaches x
        // = 50 on an avatar 48 wide, so it is cut to the widget.
        const QRect badge = QRectF(avatar.badgeFrame().x(), avatar.height() - avatar.badgeFrame().bottom(),
                                   avatar.badgeFrame().width(), avatar.badgeFrame().height())
                                .toAlignedRect() &
                            avatar.rect();
        for (int step = 0; step < 3; ++step) {
            timers.advance(timers.repeatingIntervals().front());
            // Qt merges pending updates into one paint, so events are processed after each step;
            // otherwise three steps could end in a single region.
            QApplication::processEvents();
        }
        ASSERT_EQ(painted.regions.size(), 3u) << "one paint per step";
        for (const QRegion& region : painted.regions) EXPECT_EQ(region, QRegion(badge));
    }
}

TEST(AgentAvatar, TheWatchBadgeSitsOverTheLowerRightAndLetsClicksThrough) {
    testing::ArtFixture art;
    auto renderer = art.renderer();
    desktop::ManualUiTimers timers;
    AgentAvatarView avatar(*renderer,
                           look(GlyphState::quiet, Style::head, false, false, WatchBadge{"Pi", claude, true}),
                           timers);
    const WatchBadgeImageView* badge = avatar.watchBadgeView();
    ASSERT_NE(badge, nullptr);
    // The property counts y upwards and the geometry downwards: 34 − 0 − 19 = 15. Being
    // transparent for the mouse, the badge leaves clicks to the avatar beneath it.
    EXPECT_EQ(badge->property("glimYUpFrame").toRectF(), QRectF(18, 0, 19, 19));
    EXPECT_EQ(badge->geometry(), QRect(18, 15, 19, 19));
    EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(badge->accessibleName(), "Watched by Pi");
}

PortraitCard card(GlyphState glyph, bool sleeping = false, bool recorded = false) {
    PortraitCard result;
    result.glyph = glyph;
    result.sleeping = sleeping;
    result.isRecorded = recorded;
    result.variant = claude;
    result.harnessName = "Claude Code";
    return result;
}

TEST(PanePortrait, StateAndWord) {
    // A recorded card is finished even when its glyph says errored. Quiet means idle only together
    // with sleeping; alone it gives no state, and so there is no word to compare.
    const std::vector<std::tuple<PortraitCard, std::optional<PortraitState>, QString>> cases = {
        {card(GlyphState::errored, false, true), PortraitState::finished, "finished"},
        {card(GlyphState::working), PortraitState::working, "working"},
        {card(GlyphState::blocked), PortraitState::needsYou, "needs you"},
        {card(GlyphState::errored), PortraitState::errored, "errored"},
        {card(GlyphState::quiet, true), PortraitState::idle, "idle"},
        {card(GlyphState::quiet), std::nullopt, ""},
    };
    for (const auto& [given, state, word] : cases) {
        EXPECT_EQ(PanePortraitView::state(given), state);
        if (state) {
            EXPECT_EQ(PanePortraitView::stateWord(*state), word);
        }
    }
}

TEST(PanePortrait, StandsOnTheStandardFloorAndHopsOnceWhileSending) {
    testing::ArtFixture art;
    auto renderer = art.renderer();
    desktop::ManualUiTimers timers;
    const scene::FloorPatch standard = PanePortraitView::standardFloor();
    EXPECT_EQ(standard.feet, (scene::LayoutPoint{74, 279}));
    EXPECT_FALSE(standard.tiles.empty());

    PortraitCard sending = card(GlyphState::working);
    sending.recovery = PortraitCard::Recovery{true, true};
    // No floor is passed, so the portrait has to fall back to standardFloor().
    PanePortraitView portrait(sending, *renderer, std::nullopt, timers);
    EXPECT_EQ(portrait.size(), QSize(56, 80));
    EXPECT_EQ(portrait.floor(), standard);
    EXPECT_TRUE(portrait.isRecovering());
    EXPECT_TRUE(portrait.sleepBubble());
    EXPECT_EQ(portrait.accessibleName(), "Claude Code character, waiting for automatic retry");
    portrait.show();
    EXPECT_EQ(portrait.hop(), 0);
    // The hop rises by 3 on the first step of 0.13 and is back on the second; the further second
    // shows that it does not repeat.
    timers.advance(0.13);
    EXPECT_EQ(portrait.hop(), 3);
    timers.advance(0.13);
    EXPECT_EQ(portrait.hop(), 0);
    timers.advance(1);
    EXPECT_EQ(portrait.hop(), 0);
    portrait.hide();

    // The same 0.13 that gave 3 above now gives 0. The appearance is shared by the whole process,
    // so the report is cleared afterwards, or later tests would run with reduced motion.
    desktop::Appearance::shared().report({.reduceMotion = true});
    portrait.show();
    timers.advance(0.13);
    EXPECT_EQ(portrait.hop(), 0);
    desktop::Appearance::shared().clearReport();
}

TEST(PanePortrait, TilesFillTheirCellsAndAMissingOneLeavesTheBackdrop) {
    testing::ArtFixture art;
    auto renderer = art.renderer();
    desktop::ManualUiTimers timers;
    // Feet at (16, 16) on 16-point tiles: column 0 lies left of x = 28, column 1 right of it, both
    // from 26 to 74 down; the character covers x 4 to 52.
    const scene::FloorPatch floor{{16, 16}, 16, 0, 0, {{"floor/a", "floor/missing"}}};
    PanePortraitView portrait(card(GlyphState::quiet), *renderer, floor, timers);
    portrait.resize(56, 80);
    const QImage pixels = portrait.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Both columns sampled, x = 1 and x = 54, lie beside the character. At (1, 40) the tile
    // "floor/a" shows; (1, 20) is above the floor and (54, 40) falls on the tile without a
    // manifest entry, so both show the backdrop. The mask drops alpha from the comparison.
    EXPECT_EQ(pixels.pixel(1, 40) & 0xffffff, qRgb(90, 80, 70) & 0xffffff);
    EXPECT_EQ(pixels.pixel(1, 20) & 0xffffff, 0x4B443Du);
    EXPECT_EQ(pixels.pixel(54, 40) & 0xffffff, 0x4B443Du);
}

// The fixture's art yields one frame for this state, so there is nothing to step through and
// showing the portrait starts no timer.
TEST(PanePortrait, ANeedyOneFrameLoopHasNoTimer) {
    testing::ArtFixture art;
    auto renderer = art.renderer();
    desktop::ManualUiTimers timers;
    PanePortraitView needy(card(GlyphState::blocked), *renderer, std::nullopt, timers);
    EXPECT_EQ(needy.frames().size(), 1u);
    EXPECT_FALSE(needy.animates());
    needy.show();
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST(PinnedSpeech, AFoldedBoxUnfoldsOnAClickAnywhere) {
    // No ArtFixture is here to start the Qt application, which widgets need.
    glim::testing::qtApplication();
    int toggles = 0;
    PinnedSpeechView folded(QString("said ").repeated(300), false, [&toggles] { ++toggles; });
    folded.resize(300, 59);
    folded.show();
    ASSERT_TRUE(folded.prose().isFoldable());
    EXPECT_EQ(folded.prose().measuredHeight(), 45);
    EXPECT_FALSE(folded.prose().toggle()->isVisibleTo(&folded));
    // The press below is sent straight to the box, past Qt's search for the widget under the
    // mouse. Finding no child at this point shows that a real click would reach the box as well.
    QWidget* hit = folded.childAt(QPoint(100, 20));
    EXPECT_EQ(hit, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 20), folded.mapToGlobal(QPointF(100, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&folded, &press);
    EXPECT_EQ(toggles, 1);
}

TEST(PinnedSpeech, AnExpandedBoxFoldsOnItsTextButNotOnItsScrollBar) {
    glim::testing::qtApplication();
    int toggles = 0;
    PinnedSpeechView expanded(QString("said ").repeated(600), true, [&toggles] { ++toggles; });
    expanded.resize(300, 300);
    expanded.show();
    // Sends the release alone, which is what the expanded box answers to, where the folded one
    // answers to the press.
    const auto release = [](QWidget& target) {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(5, 5), target.mapToGlobal(QPointF(5, 5)),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    };
    // Letting go of the scroll bar ends a scroll and must not fold the box.
    release(*expanded.prose().scroll()->verticalScrollBar());
    EXPECT_EQ(toggles, 0);
    release(*expanded.prose().scroll()->widget());
    EXPECT_EQ(toggles, 1);
    // The count rises by exactly one, so a click on the button is not taken for a click on the
    // text as well.
    expanded.prose().toggle()->click();
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(expanded.prose().toggle()->text(), "Show less");
}

}  // namespace
}  // namespace glim::app
