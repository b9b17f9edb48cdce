/*
 * Checks the status glyph's artwork pixel by pixel, then the tray images made from it.
 * StatusGlyph::image gives an 18 by 18 image for a state and frame, or nothing where that pair has
 * no entry; a flag marks it as a template, whose colour is replaced later, or as a coloured glyph.
 * TrayGlyph turns such an entry into scaled, padded or dimmed pixels. The tests share sample
 * points, above all the hair at (5, 2) and the eye at (5, 7), so one spot can be followed through
 * the steps.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Glyph/StatusGlyph.hpp"
#include "Tinyquarter/Glyph/TrayGlyph.hpp"

#include <gtest/gtest.h>

#include <QPainter>

namespace glim::app {
namespace {

using StatusGlyph::Frame;

QImage pixelsOf(GlyphState state, Frame frame) {
    // The entry is dereferenced unchecked, so a caller must ask for a pair that exists. Converting
    // to one format makes raw pixel values comparable between images.
    return StatusGlyph::image(state, frame)->image.pixels().convertToFormat(QImage::Format_ARGB32);
}

bool drawn(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) != 0;
}

TEST(StatusGlyph, HoldsExactlySixEntriesOfWhichTwoAreColour) {
    int count = 0;
    for (GlyphState state : allGlyphStates) {
        for (Frame frame : {Frame::base, Frame::nod, Frame::blink}) {
            const auto image = StatusGlyph::image(state, frame);
            if (!image) continue;
            ++count;
            EXPECT_EQ(image->image.size(), QSize(18, 18));
            EXPECT_EQ(image->isTemplate, state == GlyphState::quiet || state == GlyphState::working);
        }
    }
    // These are the base frames of quiet, working, blocked and errored, plus nod and blink for
    // working. The other pairs must give nothing.
    EXPECT_EQ(count, 6);
    EXPECT_FALSE(StatusGlyph::image(GlyphState::quiet, Frame::nod));
    EXPECT_FALSE(StatusGlyph::image(GlyphState::blocked, Frame::blink));
}

TEST(StatusGlyph, PixelMapsSitOnePointInAndMarksAreHolesInTemplates) {
    const QImage quiet = pixelsOf(GlyphState::quiet, Frame::base);
    EXPECT_FALSE(drawn(quiet, 0, 0));
    EXPECT_TRUE(drawn(quiet, 5, 2));  // row 2 "....hhhh", column 4, plus the offset
    // The offset is sideways only: map column 3 of row 2 is empty and lands at x = 4, while y
    // stays 2.
    EXPECT_FALSE(drawn(quiet, 4, 2));
    EXPECT_FALSE(drawn(quiet, 5, 7));  // an eye of row 7
    EXPECT_TRUE(drawn(quiet, 3, 7));
    EXPECT_EQ(QColor(quiet.pixel(5, 2)), QColor(Qt::black));

    const QImage blocked = pixelsOf(GlyphState::blocked, Frame::base);
    EXPECT_EQ(QColor(blocked.pixel(5, 2)), QColor(0xB8781F));   // hair
    EXPECT_EQ(QColor(blocked.pixel(3, 7)), QColor(0xE8A33D));   // skin
    // The same point is a transparent hole in the quiet template above; a coloured glyph paints
    // the eye instead.
    EXPECT_EQ(QColor(blocked.pixel(5, 7)), QColor(0x4A300E));   // eye mark
    EXPECT_EQ(QColor(blocked.pixel(16, 1)), QColor(0xE8A33D));  // the raised arm
    const QImage errored = pixelsOf(GlyphState::errored, Frame::base);
    EXPECT_EQ(QColor(errored.pixel(5, 8)), QColor(0x38130D));  // a "-" eye
}

TEST(StatusGlyph, BlinkFillsTheEyesAndNodMovesTheFaceDown) {
    const QImage base = pixelsOf(GlyphState::working, Frame::base);
    const QImage blink = pixelsOf(GlyphState::working, Frame::blink);
    const QImage nod = pixelsOf(GlyphState::working, Frame::nod);
    int differences = 0;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 18; ++x) {
            if (base.pixel(x, y) != blink.pixel(x, y)) ++differences;
            if (y > 0) {
                // The nod is the base image one row lower, so the hair at (5, 2) must appear at
                // (5, 3). Row 0 has no row above it to compare with and is checked to be empty
                // after the loop.
                EXPECT_EQ(nod.pixel(x, y), base.pixel(x, y - 1)) << x << "," << y;
            }
        }
    }
    // Closing the eyes may touch four pixels and no others, so the rest of the face cannot shift
    // during a blink.
    EXPECT_EQ(differences, 4);
    EXPECT_TRUE(drawn(blink, 5, 8));
    for (int x = 0; x < 18; ++x) EXPECT_FALSE(drawn(nod, x, 0));
}

TEST(StatusGlyph, DotColoursAndDecorations) {
    EXPECT_FALSE(StatusGlyph::dotColour(OwnerStatus::available));
    EXPECT_EQ(StatusGlyph::dotColour(OwnerStatus::busy), QColor(0x64A7E8));
    EXPECT_EQ(StatusGlyph::dotColour(OwnerStatus::away), QColor(0xE8A33D));
    EXPECT_EQ(StatusGlyph::dotColour(OwnerStatus::off), QColor(0xC65545));

    glim::testing::qtApplication();
    QImage canvas(18, 18, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // The target size equals the glyph's own, so one glyph pixel covers one canvas pixel and the
    // coordinates below can be read straight off. The colour passed here must come back at (12,
    // 12).
    StatusGlyph::drawDecorated(painter, StatusGlyph::image(GlyphState::errored, Frame::base)->image,
                               QSize(18, 18), true, QColor(0xE8A33D), true);
    // Painting has to end before the canvas is read.
    painter.end();
    EXPECT_EQ(QColor(canvas.pixel(11, 0)), QColor(0x432415));
    EXPECT_EQ(QColor(canvas.pixel(12, 1)), QColor(0xFF9838));
    EXPECT_EQ(QColor(canvas.pixel(13, 3)), QColor(0x382018));
    EXPECT_EQ(QColor(canvas.pixel(15, 5)), QColor(0x382018));
    EXPECT_EQ(QColor(canvas.pixel(10, 10)), QColor(0x1C1A18));
    EXPECT_EQ(QColor(canvas.pixel(12, 12)), QColor(0xE8A33D));
    EXPECT_EQ(QColor(canvas.pixel(1, 11)), QColor(0x1C1A18));
    EXPECT_EQ(QColor(canvas.pixel(4, 12)), QColor(0x54D6BF));
    EXPECT_EQ(QColor(canvas.pixel(4, 13)), QColor(0x1C1A18));  // the flap
    EXPECT_EQ(QColor(canvas.pixel(5, 8)), QColor(0x38130D));   // the face below stays
}

TEST(TrayGlyph, TemplatesAreWhiteWithADarkOutlineAndScaleNearestNeighbour) {
    glim::testing::qtApplication();
    const auto quiet = *StatusGlyph::image(GlyphState::quiet, Frame::base);
    const QImage one = TrayGlyph::pixels(quiet, 1, false);
    ASSERT_EQ(one.size(), QSize(18, 18));
    // This pixel is black in the template itself; the tray version recolours it.
    EXPECT_EQ(QColor(one.pixel(5, 2)), QColor(Qt::white));
    EXPECT_EQ(QColor(one.pixel(4, 1)), QColor(0x1C1A18));  // beside the hair
    EXPECT_EQ(QColor(one.pixel(5, 7)), QColor(0x1C1A18));  // the eye hole
    EXPECT_EQ(qAlpha(one.pixel(0, 17)), 0);
    for (int scale = 2; scale <= 4; ++scale) {
        const QImage scaled = TrayGlyph::pixels(quiet, scale, false);
        ASSERT_EQ(scaled.size(), QSize(18 * scale, 18 * scale));
        for (int y = 0; y < scaled.height(); ++y) {
            for (int x = 0; x < scaled.width(); ++x) {
                // Integer division gives the source pixel: at scale 3, x from 15 to 17 all map to
                // 5. The outline is therefore enlarged with the glyph, not drawn one pixel wide
                // afterwards.
                ASSERT_EQ(scaled.pixel(x, y), one.pixel(x / scale, y / scale))
                    << scale << ":" << x << "," << y;
            }
        }
    }
    const auto blocked = *StatusGlyph::image(GlyphState::blocked, Frame::base);
    // A coloured glyph keeps its own hair colour instead of turning white.
    EXPECT_EQ(QColor(TrayGlyph::pixels(blocked, 1, false).pixel(5, 2)), QColor(0xB8781F));
}

TEST(TrayGlyph, PaddedCopiesAreCentredAndPausedIsHalfOpacity) {
    glim::testing::qtApplication();
    const auto quiet = *StatusGlyph::image(GlyphState::quiet, Frame::base);
    const QImage one = TrayGlyph::pixels(quiet, 1, false);
    struct Case {
        int side;
        int scale;
    };
    // Only the side is passed to padded, so the scale is the one it must pick itself. For 48 at
    // scale 2 the glyph is 36 wide and the margin (48 - 36) / 2 = 6, which puts the hair pixel at
    // (16, 10).
    for (const Case each : {Case{22, 1}, Case{24, 1}, Case{48, 2}}) {
        const QImage padded = TrayGlyph::padded(quiet, each.side, false);
        ASSERT_EQ(padded.size(), QSize(each.side, each.side));
        const int offset = (each.side - 18 * each.scale) / 2;
        EXPECT_EQ(padded.pixel(offset + 5 * each.scale, offset + 2 * each.scale), one.pixel(5, 2))
            << each.side;
        EXPECT_EQ(qAlpha(padded.pixel(0, 0)), 0);
    }
    const QImage paused = TrayGlyph::pixels(quiet, 1, true);
    // Half of 255 is 127.5, so the tolerance accepts rounding either way.
    EXPECT_NEAR(qAlpha(paused.pixel(5, 2)), 128, 1);
    EXPECT_EQ(TrayGlyph::icon(quiet, false).availableSizes().size(), 7);
}

}  // namespace
}  // namespace glim::app
