/*
 * Checks which ambience emitters a layout produces and the small RGBA animations they play.
 * Placement tests feed layouts to ambience::placements and compare prop, origin, depth and phase,
 * while frame tests read the alpha bytes of the animations that ambience::frames returns for a
 * kind.
 */
#include "GlimScene/Ambience/OfficeAmbience.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace glim::scene {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Pixels lie row by row, four bytes each with alpha last. In a 6 wide steam frame, column 2 of row
// 8 is byte (8 * 6 + 2) * 4 + 3 = 203. Nothing checks the range, so column and row must lie inside
// the frame.
std::uint8_t alphaAt(const AmbienceFrames& frames, std::size_t frame, int column, int row) {
    return frames.pixels[frame][static_cast<std::size_t>((row * frames.width + column) * 4 + 3)];
}

// Each phase is the hash's share of the cycle (remainders 231, 561 and 834 of 1000), rounded to a
// whole frame: 2.772 steam frames to 3, 51.612 bubble frames to 52, 10.008 steam frames to 10.
TEST(OfficeAmbienceTests, StandardPlacementsInFurnitureOrder) {
    const auto placements = ambience::placements(OfficeLayout::standard());
    const double steamFrame = 0.2192982456140351;
    const double bubbleFrame = steamFrame / 2;
    ASSERT_EQ(placements.size(), 3U);
    EXPECT_EQ(placements[0].kind, AmbienceKind::steam);
    EXPECT_EQ(placements[0].prop, "office/server");
    EXPECT_EQ(placements[0].origin, (LayoutPoint{207, 7}));
    EXPECT_EQ(placements[0].depth, 41.5);
    EXPECT_DOUBLE_EQ(placements[0].phase, 3 * steamFrame);
    EXPECT_EQ(placements[1].kind, AmbienceKind::bubbles);
    EXPECT_EQ(placements[1].prop, "office/water-cooler");
    EXPECT_EQ(placements[1].origin, (LayoutPoint{150, 93}));
    EXPECT_EQ(placements[1].depth, 121.5);
    EXPECT_DOUBLE_EQ(placements[1].phase, 52 * bubbleFrame);
    EXPECT_EQ(placements[2].prop, "office/chill-mat");
    EXPECT_EQ(placements[2].origin, (LayoutPoint{89, 213}));
    EXPECT_EQ(placements[2].depth, 247.5);
    EXPECT_DOUBLE_EQ(placements[2].phase, 10 * steamFrame);
}

// An emitter needs furniture with the same prop name. The first layout has furniture but no
// emitters, the second an emitter whose kettle is not in the room.
TEST(OfficeAmbienceTests, NoEmittersOrNoEmittingPropGiveNothing) {
    OfficeLayout quiet;
    quiet.ambience.clear();
    EXPECT_THAT(ambience::placements(quiet), IsEmpty());
    OfficeLayout bare;
    bare.ambience = {{"office/kettle", AmbienceKind::steam, {0, -5}}};
    EXPECT_THAT(ambience::placements(bare), IsEmpty());
}

// The standard room gives 207 for a server at the same anchor. 207 and 221 both lie 7 from x 214,
// so the flip turns the sign of the 7 and leaves the fixed shift of 2 from x 216 alone.
TEST(OfficeAmbienceTests, FlippedPropMirrorsTheOffset) {
    OfficeLayout layout;
    layout.furniture = {{"office/server", {216, 41}, false, 0, true}};
    const auto placements = ambience::placements(layout);
    ASSERT_EQ(placements.size(), 1U);
    EXPECT_EQ(placements[0].origin, (LayoutPoint{221, 7}));
}

TEST(OfficeAmbienceTests, SteamFrames) {
    const auto& steam = ambience::frames(AmbienceKind::steam);
    EXPECT_EQ(steam.width, 6);
    EXPECT_EQ(steam.height, 12);
    EXPECT_EQ(steam.pixels.size(), 12U);
    EXPECT_EQ(alphaAt(steam, 0, 2, 8), 190);
    EXPECT_EQ(alphaAt(steam, 0, 1, 4), 190);
    EXPECT_EQ(alphaAt(steam, 0, 2, 4), 190);
    EXPECT_EQ(alphaAt(steam, 0, 2, 11), 0);
    // Steam repeats after four frames, so twelve frames are three passes. Starting at 4 also keeps
    // the unsigned frame - 4 from wrapping.
    for (std::size_t frame = 4; frame < 12; ++frame) {
        EXPECT_EQ(steam.pixels[frame], steam.pixels[frame - 4]) << frame;
    }
}

TEST(OfficeAmbienceTests, BubbleFramesBubbleForFourteenFrames) {
    const auto& bubbles = ambience::frames(AmbienceKind::bubbles);
    ASSERT_EQ(bubbles.pixels.size(), 92U);
    EXPECT_EQ(bubbles.interval, ambience::step);
    EXPECT_EQ(ambience::frames(AmbienceKind::steam).interval, 2 * ambience::step) << "steam keeps its pace";
    int lit = 0;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 10; ++row) {
            lit += alphaAt(bubbles, 0, column, row) != 0;
        }
    }
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(alphaAt(bubbles, 0, 0, 9), 230);
    EXPECT_FALSE(bubbles.isBlank(13));
    // The other 78 of the 92 frames are a pause between two bursts.
    for (std::size_t frame = 14; frame < 92; ++frame) {
        EXPECT_TRUE(bubbles.isBlank(frame)) << frame;
    }
}

TEST(OfficeAmbienceTests, PremultipliedPixels) {
    // Colour is scaled by alpha over 255: 246 * 72 / 255 is 69.46, stored as 69, and 252 gives
    // 71.15, stored as 71. Alpha itself stays 72.
    AmbienceFrames frames{1, 1, 0, 0, 0.1, {{246, 246, 252, 72}, {}}};
    EXPECT_THAT(frames.premultiplied(0), ElementsAre(69, 69, 71, 72));
    EXPECT_TRUE(frames.isBlank(1));
}

TEST(OfficeAmbienceTests, KindsByText) {
    EXPECT_EQ(parseAmbienceKind("bubbles"), AmbienceKind::bubbles);
    EXPECT_EQ(parseAmbienceKind("smoke"), std::nullopt);
}

}  // namespace
}  // namespace glim::scene
