/*
 * Checks how a team avatar turns a member's standing, a style and a scale into frames, a badge, a
 * size and a running timer. ManualUiTimers moves only when a test advances it, so the frame after
 * each step is exact. Expected images come from the same renderer that the avatar is given, so a
 * comparison tests which pose, shade or badge was chosen and not the art itself. The last test
 * lays the standings out against several styles and scales, one picture for light and one for
 * dark.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "Tinyquarter/Team/TeamAvatarView.hpp"
#include "Tinyquarter/tests/ArtFixture.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/TeamFixture.hpp"

#include <QGridLayout>
#include <QLabel>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using namespace teamfx;
using Standing = TeamMember::Standing;
using Style = TeamAvatarView::Style;

// Only the look varies from test to test; the member is otherwise the fixture's "m", the name that
// the accessible text further down begins with.
TeamMember lookingLike(Standing standing, std::string variant = "claude") {
    TeamMember made = member("m", standing);
    made.variant = {std::move(variant)};
    return made;
}

// Two parallel lists: entry i holds the frames shown after step i + 1, so the frame from before
// the first step is not in them.
struct Steps {
    std::vector<std::size_t> characters;
    std::vector<std::size_t> badges;
};

// The frames shown after each of `count` steps of 0.1 s.
Steps run(desktop::ManualUiTimers& timers, const TeamAvatarView& avatar, int count) {
    Steps steps;
    for (int i = 0; i < count; ++i) {
        // Advances by a single interval at a time, so that each step is recorded before the next
        // one replaces it.
        timers.advance(TeamAvatarView::stepSeconds);
        steps.characters.push_back(avatar.shownCharacterFrame());
        steps.badges.push_back(avatar.shownBadgeFrame());
    }
    return steps;
}

TEST(TeamAvatar, AWorkingBodyStepsTenTimesASecondAndItsBadgeEveryThirdStep) {
    AgentIconRenderer renderer = testing::projectRenderer();
    desktop::ManualUiTimers timers;
    TeamAvatarView avatar(renderer, lookingLike(Standing::working), Style::body, 2, timers);
    EXPECT_EQ(TeamAvatarView::characterSize(Style::body, 2), QSizeF(32, 64));
    // At scale 2 the badge runs from x 21.2 for a width of 18 and ends at 39.2, so the widget is
    // 40 wide though the body takes only 32. Its bottom, at 62.875, stays within the 64 of the
    // body.
    EXPECT_EQ(avatar.size(), QSize(40, 64)) << "with room for the badge's overhang";
    ASSERT_GT(avatar.characterFrames().size(), 2u);
    // The sixth step expects badge frame 2 without wrapping, which needs at least three frames.
    ASSERT_GT(avatar.badgeFrames().size(), 2u);
    EXPECT_FALSE(avatar.isRunning()) << "not shown yet";
    avatar.show();
    EXPECT_EQ(timers.repeatingIntervals(), std::vector<double>{0.1});
    const Steps steps = run(timers, avatar, 6);
    const std::size_t n = avatar.characterFrames().size();
    // The character wraps at its own frame count, so the expected values hold for however many
    // frames the art has.
    EXPECT_EQ(steps.characters, (std::vector<std::size_t>{1 % n, 2 % n, 3 % n, 4 % n, 5 % n, 6 % n}));
    // The badge frame is the step count divided by 3, rounded down: steps 1 and 2 give 0, steps 3
    // to 5 give 1, step 6 gives 2.
    EXPECT_EQ(steps.badges, (std::vector<std::size_t>{0, 0, 1, 1, 1, 2}));

    avatar.hide();
    EXPECT_EQ(timers.activeCount(), 0u) << "hidden, it keeps no timer";
    // A whole second, worth ten steps, passes while the avatar is hidden and must not count. Once
    // shown again it goes on from 6 to 7 and does not start over.
    timers.advance(1);
    EXPECT_EQ(avatar.tick(), 6u);
    avatar.show();
    EXPECT_EQ(timers.activeCount(), 1u);
    run(timers, avatar, 1);
    EXPECT_EQ(avatar.tick(), 7u);
}

TEST(TeamAvatar, AnIdleBodySleepsWithABadgeEveryEighthStep) {
    AgentIconRenderer renderer = testing::projectRenderer();
    desktop::ManualUiTimers timers;
    TeamAvatarView body(renderer, lookingLike(Standing::idle), Style::body, 1, timers);
    // The sleeping body is a single still frame, so the steps counted below serve the badge alone.
    ASSERT_EQ(body.characterFrames().size(), 1u);
    ASSERT_GE(body.badgeFrames().size(), 2u);
    EXPECT_EQ(body.characterFrames().front(),
              *renderer.character({"claude"}, Style::body, true, std::nullopt));
    body.show();
    const Steps steps = run(timers, body, 16);
    const std::size_t m = body.badgeFrames().size();
    // Whole-number division comes first: i = 6 gives 7 / 8 = 0, i = 7 gives 1 and i = 15 gives 2,
    // which is frame 0 again if the badge has just two frames.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(steps.badges[static_cast<std::size_t>(i)], (i + 1) / 8 % m) << i;

    // An idle head has no badge at any of these scales and nothing else that moves, so even when
    // shown it starts no timer.
    for (const double scale : {1.0, 2.0, 3.0}) {
        TeamAvatarView head(renderer, lookingLike(Standing::idle), Style::head, scale, timers);
        head.show();
        EXPECT_FALSE(head.animates());
        EXPECT_FALSE(head.isRunning());
        EXPECT_TRUE(head.badgeFrames().empty()) << scale;
    }
}

TEST(TeamAvatar, WhatEachStandingShows) {
    AgentIconRenderer renderer = testing::projectRenderer();
    desktop::ManualUiTimers timers;
    // The third argument is false here and true for the sleeping body above; these standings all
    // show the waking pose, in colour or grey.
    const auto awake = *renderer.character({"claude"}, Style::body, false, std::nullopt);
    struct Case {
        Standing standing;
        std::optional<GlyphState> badge;
        bool grey;
    };
    const std::vector<Case> cases = {
        {Standing::needsYou, GlyphState::blocked, false}, {Standing::errored, GlyphState::errored, false},
        {Standing::unknown, std::nullopt, false},         {Standing::done, std::nullopt, true},
        {Standing::stopped, std::nullopt, true},          {Standing::ended, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.standing));
        TeamAvatarView avatar(renderer, lookingLike(c.standing), Style::body, 2, timers);
        avatar.show();
        EXPECT_FALSE(avatar.isRunning()) << "still";
        ASSERT_EQ(avatar.characterFrames().size(), 1u);
        const QImage shown = avatar.characterFrames().front().pixels();
        EXPECT_EQ(shown, c.grey ? renderer.greyscale(awake).pixels() : awake.pixels());
        if (c.badge) {
            const auto expected = renderer.badgeFrames(*c.badge);
            // The counts must agree before the first frames are compared, as front() on an empty
            // list is undefined.
            ASSERT_EQ(avatar.badgeFrames().size(), expected.size());
            EXPECT_EQ(avatar.badgeFrames().front().pixels(), expected.front().pixels());
        } else {
            EXPECT_TRUE(avatar.badgeFrames().empty());
        }
        EXPECT_EQ(avatar.shownBadgeFrame(), 0u);
    }
    TeamAvatarView smallHead(renderer, lookingLike(Standing::working), Style::head, 1, timers);
    EXPECT_TRUE(smallHead.badgeFrames().empty()) << "a head below scale 2 has no badge";
    EXPECT_GT(smallHead.characterFrames().size(), 1u) << "but its character still steps";

    TeamMember watched = lookingLike(Standing::needsYou);
    // The watcher is spoken last, after the name and the standing.
    watched.watchBadge = WatchBadge{"Owl", {"codex"}, true};
    TeamAvatarView badged(renderer, watched, Style::head, 2, timers);
    EXPECT_EQ(badged.accessibleName(), "m, needs you, Watched by Owl");
}

TEST(TeamAvatar, BadgeRectangles) {
    // Worked for a body at scale 2: k = 2 × 0.75 = 1.5, so the badge is 18 by 22.5, x = 32 − 10.8
    // = 21.2 and y = 64 − 1.05 × 22.5 = 40.375. For a head at scale 1, 0.5 is raised to 1 and the
    // badge stays 12 by 15.
    struct Case {
        Style style;
        double scale;
        QRectF rect;
    };
    // k = max(scale × 0.5 or 0.75, 1); 12k by 15k; x = 16 × scale − 7.2k; y = height − 0.9 or 1.05 × 15k.
    const std::vector<Case> cases = {
        {Style::head, 1, {8.8, 2.5, 12, 15}},       {Style::head, 1.5, {16.8, 10.5, 12, 15}},
        {Style::head, 2, {24.8, 18.5, 12, 15}},     {Style::head, 3, {37.2, 27.75, 18, 22.5}},
        {Style::body, 1, {8.8, 16.25, 12, 15}},     {Style::body, 1.5, {15.9, 30.28125, 13.5, 16.875}},
        {Style::body, 2, {21.2, 40.375, 18, 22.5}}, {Style::body, 3, {31.8, 60.5625, 27, 33.75}},
    };
    AgentIconRenderer renderer = testing::projectRenderer();
    desktop::ManualUiTimers timers;
    for (const auto& c : cases) {
        TeamAvatarView avatar(renderer, lookingLike(Standing::working), c.style, c.scale, timers);
        const QSizeF character = TeamAvatarView::characterSize(c.style, c.scale);
        // A style and scale without badge room gives a widget of exactly the character's size,
        // though badgeRect() still returns a rectangle for it, which is checked below.
        if (TeamAvatarView::hasBadgeRoom(c.style, c.scale)) {
            EXPECT_GE(avatar.width(), c.rect.right() - 1e-9) << "the whole badge shows";
            EXPECT_GE(avatar.height(), std::max(character.height(), c.rect.bottom()) - 1e-9);
        } else {
            EXPECT_EQ(avatar.size(), character.toSize());
        }
        const QRectF rect = TeamAvatarView::badgeRect(c.style, c.scale);
        EXPECT_NEAR(rect.x(), c.rect.x(), 1e-9) << c.scale;
        EXPECT_NEAR(rect.y(), c.rect.y(), 1e-9) << c.scale;
        EXPECT_NEAR(rect.width(), c.rect.width(), 1e-9) << c.scale;
        EXPECT_NEAR(rect.height(), c.rect.height(), 1e-9) << c.scale;
    }
}

TEST(TeamAvatar, Pictures) {
    AgentIconRenderer renderer = testing::projectRenderer();
    desktop::ManualUiTimers timers;
    for (const bool dark : {false, true}) {
        QWidget sheet;
        auto* grid = new QGridLayout(&sheet);
        int row = 0;
        for (const auto standing : {Standing::needsYou, Standing::working, Standing::errored, Standing::idle,
                                    Standing::unknown, Standing::done, Standing::stopped, Standing::ended}) {
            grid->addWidget(new QLabel(QString::fromStdString(standingLabel(standing))), row, 0);
            int column = 1;
            for (const auto& [style, scale] : std::vector<std::pair<Style, double>>{{Style::head, 1},
                                                                                    {Style::head, 2},
                                                                                    {Style::body, 1.5},
                                                                                    {Style::body, 2},
                                                                                    {Style::body, 3}}) {
                // The layout makes the avatars children of the sheet, so they are destroyed with
                // it at the end of each round, before the renderer and timers they were given.
                // Aligning them at the bottom stands the different sizes on one line.
                grid->addWidget(
                    new TeamAvatarView(renderer, lookingLike(standing, "claude-child"), style, scale, timers),
                    row, column++, Qt::AlignBottom);
            }
            ++row;
        }
        testing::writePicture(sheet, "team", "avatars", dark);
    }
}

}  // namespace
}  // namespace glim::app
