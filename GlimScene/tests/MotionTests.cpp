/*
 * Checks the timing and stepping rules behind the animations, as pure functions of a key, a time
 * and a duration. Stable hashes of text keys spread phases and blink periods so that figures do
 * not move in unison, and loopFrame, bounceOffset and holdFrames turn times into frames. walkSteps
 * turns waypoints into unit steps, and the last test covers when a waiting request becomes
 * insistent.
 */
#include "GlimScene/Motion/OfficeMotion.hpp"
#include "GlimScene/Motion/StableHash.hpp"
#include "OfficeFixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace glim::scene {
namespace {

using testing::ElementsAre;

// The values are fixed because phases and blink periods derive from them. std::hash would not do,
// as its results may differ between standard libraries.
TEST(StableHashTests, KnownVectors) {
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        // Over UTF-8 bytes: the composed and the decomposed accent differ.
        {"\u00e9", 0x0ac21707b7181e01ULL},
        {"e\u0301", 0xc0c9d418ee802e1fULL},
        {"office/server@216.0,41.0", 0xa1d6cfb0941af04fULL},
    };
    for (const auto& [text, hash] : cases) {
        EXPECT_EQ(stableHash(text), hash) << text;
    }
}

// The key is the prop's name and its anchor with one decimal. Moving the furniture or changing the
// number format changes the remainder, and with it the ambience phase.
TEST(StableHashTests, RemaindersOfTheAmbienceKeys) {
    EXPECT_EQ(stableHash("office/server@216.0,41.0") % 1000, 231U);
    EXPECT_EQ(stableHash("office/water-cooler@151.0,121.0") % 1000, 561U);
    EXPECT_EQ(stableHash("office/chill-mat@97.0,247.0") % 1000, 834U);
}

// Phases are whole thousandths below 0.6; the 0.196 for "a" equals its hash's remainder by 600, in
// thousandths. The tolerance of 1e-9 allows for rounding at the closed ends of the blink range.
TEST(OfficeMotionTests, PhasesAndBlinkPeriodsStayInTheirRanges) {
    for (const auto* key : {"", "a", "codex:s1", "claude-code:0b7f", "owner/body"}) {
        const double phase = motion::phaseOffset(key);
        EXPECT_GE(phase, 0);
        EXPECT_LT(phase, 0.6);
        EXPECT_NEAR(std::round(phase * 1000), phase * 1000, 1e-9);
        const double period = motion::blinkPeriod(key);
        EXPECT_GE(period, 5.52 - 1e-9);
        EXPECT_LE(period, 6.66 + 1e-9);
        EXPECT_GT(period, motion::blinkPeriodMinimum);
        EXPECT_LT(period, motion::blinkPeriodMaximum);
        const double blink = motion::blinkPhase(key, period);
        EXPECT_GE(blink, 0);
        EXPECT_LT(blink, period);
    }
    EXPECT_DOUBLE_EQ(motion::phaseOffset("a"), 0.196);
    // A session hashes as its provider and id joined by a colon, so both overloads must agree on
    // that text.
    EXPECT_EQ(motion::phaseOffset(SessionID{{"codex"}, "s1"}), motion::phaseOffset("codex:s1"));
}

// A period is three frames long. The odd digits are what the division gives in double, 0.3 / 3
// being just under 0.1, and they matter because EXPECT_EQ compares exactly.
TEST(OfficeMotionTests, BadgeTempoDurations) {
    EXPECT_EQ(period(BadgeTempo::calm), 0.68);
    EXPECT_EQ(frameDuration(BadgeTempo::calm), 0.22666666666666668);
    EXPECT_EQ(period(BadgeTempo::insistent), 0.3);
    EXPECT_EQ(frameDuration(BadgeTempo::insistent), 0.09999999999999999);
    EXPECT_EQ(motion::chillLoopFrameDuration, 0.22666666666666668);
}

TEST(OfficeMotionTests, WalkDirectionsByText) {
    EXPECT_EQ(parseWalkDirection("west"), WalkDirection::west);
    EXPECT_EQ(parseWalkDirection("up"), std::nullopt);
    EXPECT_EQ(toString(WalkDirection::north), "north");
}

// The start is rounded to whole units, then each step moves one unit, first along x and then along
// y. From (7.4, 0.6) the walk begins at (7, 1), goes east to 10 and then north to 0; y grows
// southwards.
TEST(OfficeMotionTests, WalkSteps) {
    using enum WalkDirection;
    struct Case {
        const char* name;
        std::vector<LayoutPoint> waypoints;
        LayoutPoint start;
        std::vector<WalkStep> expected;
    };
    const std::vector<Case> cases = {
        {"no waypoints", {}, {3, 3}, {}},
        {"rounded start, east then north",
         {{10, 0}},
         {7.4, 0.6},
         {{{8, 1}, east}, {{9, 1}, east}, {{10, 1}, east}, {{10, 0}, north}}},
        {"already there", {{5, 5}}, {5, 5}, {}},
        {"half rounds away from zero", {{3, 4}}, {2.5, 2.5}, {{{3, 4}, south}}},
        {"diagonal is an L, west then south",
         {{0, 2}},
         {2, 0},
         {{{1, 0}, west}, {{0, 0}, west}, {{0, 1}, south}, {{0, 2}, south}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(motion::walkSteps(c.waypoints, c.start), c.expected) << c.name;
    }
}

// Time plus phase is divided by the frame duration: 1.3 / 0.5 = 2.6 is frame 2 with 0.4 of a
// frame, 0.2, left. A time before the start holds frame 0 for its full duration. No frames, a zero
// duration or a time that is not a number give frame 0 and no wait.
TEST(OfficeMotionTests, LoopFrame) {
    EXPECT_EQ(motion::loopFrame(0, 0.5, 1.2, 0.1), (LoopFrame{0, 0}));
    EXPECT_EQ(motion::loopFrame(4, 0, 1.2, 0.1), (LoopFrame{0, 0}));
    const auto frame = motion::loopFrame(4, 0.5, 1.2, 0.1);
    EXPECT_EQ(frame.frame, 2);
    EXPECT_NEAR(frame.untilNext, 0.2, 1e-9);
    EXPECT_EQ(motion::loopFrame(4, 0.5, -3, 0.1), (LoopFrame{0, 0.5}));
    // A quotient far beyond any integer still gives a frame in range.
    const auto far = motion::loopFrame(3, 1e-300, 1e300, 0);
    EXPECT_GE(far.frame, 0);
    EXPECT_LT(far.frame, 3);
    EXPECT_EQ(motion::loopFrame(4, std::nan(""), 1, 0), (LoopFrame{0, 0}));
}

// Sampling in the middle of each frame keeps rounding at the borders from picking a neighbour. The
// pattern repeats after six frames.
TEST(OfficeMotionTests, BounceOffsetRisesOnTheThirdAndFourthFrames) {
    EXPECT_EQ(motion::bounceOffset(1, 0, 0), std::nullopt);
    std::vector<int> offsets;
    for (int frame = 0; frame < 12; ++frame) {
        offsets.push_back(motion::bounceOffset(frame * 0.1 + 0.05, 0, 0.1).value());
    }
    EXPECT_THAT(offsets, ElementsAre(0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0));
    EXPECT_EQ(motion::bounceOffset(-5, 0, 0.1), 0);
}

// A period of 6.0 makes 100 entries, 0.06 each. A period of 0.06 would leave room for one, but the
// list still holds the rest frame and the whole blink.
TEST(OfficeMotionTests, HoldFrames) {
    const std::vector<int> blink{4, 5};
    EXPECT_THAT(motion::holdFrames(0, blink, 0.06), ElementsAre(0, 4, 5));
    EXPECT_EQ(motion::holdFrames(0, blink, 6.0).size(), 100U);
    EXPECT_EQ(motion::holdFrames(0, blink, 6.0).front(), 0);
    EXPECT_EQ(motion::holdFrames(0, blink, std::nan("")).size(), 3U);
}

// The limit itself counts: at 29.9 of 30 there is 0.1 left, at 30 the request is insistent.
// Without escalation there is no remaining time at all, which differs from 0.
TEST(OfficeMotionTests, InsistentAfterTheEscalationTime) {
    using fixtures::baseDate;
    const PendingRequest request{fixtures::approval(fixtures::session("codex", "a"), "r1", 0)};
    struct Case {
        double waited;
        bool escalates;
        double after;
        bool insistent;
        std::optional<double> remaining;
    };
    const std::vector<Case> cases = {
        {29.9, true, 30, false, 0.1}, {30, true, 30, true, 0},  {100, false, 30, false, std::nullopt},
        {0, true, -5, true, 0},       {-1, true, -5, false, 0},
    };
    for (const auto& c : cases) {
        const auto now = baseDate.advanced(c.waited);
        EXPECT_EQ(motion::isInsistent(request, c.escalates, now, c.after), c.insistent) << c.waited;
        const auto remaining = motion::timeUntilInsistent(request, c.escalates, now, c.after);
        ASSERT_EQ(remaining.has_value(), c.remaining.has_value()) << c.waited;
        if (remaining) {
            EXPECT_NEAR(*remaining, *c.remaining, 1e-6) << c.waited;
        }
    }
}

}  // namespace
}  // namespace glim::scene
