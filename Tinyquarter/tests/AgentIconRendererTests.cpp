/*
 * Renders characters, icons and badges from a small generated art set and checks single pixels of
 * the results. The art is coded: a pixel's colour tells its column, its row and the sheet it came
 * from, so one comparison shows both which drawing was picked and where it was cropped. ArtFixture
 * writes the manifest and sheets, hands out a renderer over them and counts decodes per file,
 * which is how the tests observe caching.
 */
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/tests/ArtFixture.hpp"

#include <QPainter>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using testing::ArtFixture;
using testing::codedPixel;
using testing::pixelAt;
using Style = AgentIconRenderer::Style;

const SpriteVariantID claude{"claude"};

TEST(AgentIconRenderer, FallsBackToTheNeutralDrawingAndFollowsTheWinnersChildness) {
    struct Case {
        std::string variant;
        bool neutralChild;
        int blue;
        int headTop;
    };
    // Blue tells which sheet was drawn, and headTop which frame row became the head's first row.
    // Without neutral-child art, unknown-child gets the adult neutral drawing and with it the
    // adult crop at row 7, not 9: the crop follows the drawing that was found, not the name that
    // was asked for.
    const std::vector<Case> cases = {
        {"claude", true, testing::adultBlue, 7},
        {"unknown", true, testing::neutralBlue, 7},
        {"unknown-child", true, testing::neutralChildBlue, 9},
        {"unknown-child", false, testing::neutralBlue, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant + (c.neutralChild ? " with neutral-child" : " without neutral-child"));
        ArtFixture art(8, 5, 96, c.neutralChild);
        auto renderer = art.renderer();
        const auto head = renderer->character({c.variant}, Style::head, false, std::nullopt);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->size(), QSize(16, 16));
        EXPECT_EQ(pixelAt(head->pixels(), 3, 0), codedPixel(3, c.headTop, c.blue));
        const auto body = renderer->character({c.variant}, Style::body, false, std::nullopt);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->size(), QSize(16, 32));
    }
}

TEST(AgentIconRenderer, HeadCropsFollowTheFrameShape) {
    glim::testing::qtApplication();
    struct Case {
        QSize frame;
        bool child;
        QRect expected;
    };
    // The crop is as wide as the frame and equally tall where the height allows. It starts at row
    // 7, or row 9 for a child, and moves up when too few rows are left: the child frame of 16 by
    // 20 starts at 20 - 16 = 4, and the frame of 10 rows is taken whole from row 0.
    const std::vector<Case> cases = {
        {{16, 32}, false, {0, 7, 16, 16}}, {{16, 32}, true, {0, 9, 16, 16}},
        {{12, 32}, false, {0, 7, 12, 12}}, {{16, 10}, false, {0, 0, 16, 10}},
        {{16, 20}, true, {0, 4, 16, 16}},
    };
    for (const Case& c : cases) {
        const auto head =
            AgentIconRenderer::headCrop(testing::codedFrame(c.frame.width(), c.frame.height(), 1), c.child);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->size(), c.expected.size());
        EXPECT_EQ(pixelAt(*head, 0, 0), codedPixel(0, c.expected.y(), 1));
    }
}

TEST(AgentIconRenderer, SleepingEyesCoverTheRowsCountedFromTheBottom) {
    glim::testing::qtApplication();
    struct Case {
        Style style;
        bool child;
        // Counted from the bottom, so the same eyes have different numbers in a head and a body.
        // An adult body has them at row 32 - 1 - 10 = 21, which is row 21 - 7 = 14 of the head
        // crop, and 16 - 1 - 1 is 14 too.
        int eyeRow;
        int leftEye;
        int skin;
        int lidStart;
    };
    const std::vector<Case> cases = {
        {Style::head, false, 1, 5, 6, 4},
        {Style::head, true, 1, 6, 7, 5},
        {Style::body, false, 10, 5, 6, 4},
        {Style::body, true, 8, 6, 7, 5},
    };
    for (const Case& c : cases) {
        const QImage open = testing::codedFrame(16, c.style == Style::head ? 16 : 32, 9);
        const QImage shut = AgentIconRenderer::sleepingPixels(open, c.style, c.child);
        const int h = open.height();
        const auto top = [h](int fromBottom) { return h - 1 - fromBottom; };
        const int lower = top(c.eyeRow);
        const int upper = top(c.eyeRow + 1);
        // Both eyes, the right one at column 10, take the skin colour found in the same row of the
        // open image.
        EXPECT_EQ(pixelAt(shut, c.leftEye, lower), pixelAt(open, c.skin, lower));
        EXPECT_EQ(pixelAt(shut, 10, lower), pixelAt(open, c.skin, lower));
        // The lids lie one row higher, two pixels per eye, in the colour that the open image has
        // right above the left eye.
        const QRgb lid = pixelAt(open, c.leftEye, upper);
        for (const int x : {c.lidStart, c.lidStart + 1, 10, 11}) EXPECT_EQ(pixelAt(shut, x, upper), lid) << x;
        EXPECT_EQ(pixelAt(shut, 0, lower), pixelAt(open, 0, lower));
        EXPECT_EQ(pixelAt(shut, 5, top(c.eyeRow + 2)), pixelAt(open, 5, top(c.eyeRow + 2)));
    }
}

TEST(AgentIconRenderer, GreyscaleBytesKeepPremultipliedPixelsValid) {
    glim::testing::qtApplication();
    struct Case {
        std::array<uchar, 4> in;
        std::array<uchar, 4> out;
    };
    // Alpha is scaled by 0.8 and truncated: 99 gives 79.2 and so 79. In a premultiplied format no
    // colour byte may exceed its alpha, which is why the grey is limited by the new alpha as well.
    const std::vector<Case> cases = {
        {{255, 255, 255, 255}, {204, 204, 204, 204}},
        {{0, 0, 0, 255}, {0, 0, 0, 204}},
        {{0, 0, 0, 99}, {0, 0, 0, 79}},
        // Boosted luma 254.9 stays below 255: 203.92 truncates to 203.
        {{196, 196, 196, 255}, {203, 203, 203, 204}},
        // Bright but not opaque: the "else 204" branch would give 204 at alpha 200.
        {{250, 250, 250, 250}, {200, 200, 200, 200}},
    };
    for (const Case& c : cases) {
        QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
        // This format stores red, green, blue and alpha in that byte order on every platform, so
        // the array can be copied as it stands.
        std::copy(c.in.begin(), c.in.end(), image.scanLine(0));
        const QImage grey = AgentIconRenderer::greyscalePixels(image);
        const uchar* bytes = grey.constScanLine(0);
        EXPECT_EQ((std::array<uchar, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}), c.out)
            << int(c.in[0]) << "," << int(c.in[3]);
    }
}

TEST(AgentIconRenderer, IconsPlaceTheBadgeAtTheRightEdgeAndAreCachedPerKey) {
    ArtFixture art;
    auto renderer = art.renderer();
    const auto body = renderer->icon(claude, GlyphState::blocked, Style::body, std::nullopt);
    ASSERT_TRUE(body);
    // The 16 pixel wide frame gains 8 columns on the right, so the badge at columns 14 to 21
    // covers the frame's last two.
    EXPECT_EQ(body->size(), QSize(24, 32));
    // The badge (14, 14, 8, 16) from the bottom lands at (14, 2) from the top: the needs-approval
    // sprite (cell 0) scaled to half.
    EXPECT_EQ(pixelAt(body->pixels(), 14, 2), testing::statusColour(0));
    // The last badge pixel is 14 + 8 - 1 = 21 across and 2 + 16 - 1 = 17 down. The next two checks
    // look one row above and one row below the badge.
    EXPECT_EQ(pixelAt(body->pixels(), 21, 17), testing::statusColour(0));
    EXPECT_EQ(qAlpha(pixelAt(body->pixels(), 20, 1)), 0);
    EXPECT_EQ(qAlpha(pixelAt(body->pixels(), 20, 18)), 0);
    EXPECT_EQ(pixelAt(body->pixels(), 0, 0), codedPixel(0, 0, testing::adultBlue));

    const auto head = renderer->icon(claude, GlyphState::errored, Style::head, std::nullopt);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->size(), QSize(18, 18));
    EXPECT_EQ(pixelAt(head->pixels(), 10, 1), testing::statusColour(2));
    // The head begins one row down: at column 3, row 0 of the icon is empty and row 1 shows frame
    // row 7, where the adult crop starts.
    EXPECT_EQ(qAlpha(pixelAt(head->pixels(), 3, 0)), 0);
    EXPECT_EQ(pixelAt(head->pixels(), 3, 1), codedPixel(3, 7, testing::adultBlue));

    const auto quiet = renderer->icon(claude, GlyphState::quiet, Style::head, std::nullopt);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(qAlpha(pixelAt(quiet->pixels(), 17, 8)), 0);
    EXPECT_EQ(renderer->icon(claude, GlyphState::blocked, Style::body, std::nullopt), body);
}

TEST(AgentIconRenderer, DrawsPixelForPixelAtScaleOneAndTwo) {
    ArtFixture art;
    auto renderer = art.renderer();
    const auto head = renderer->character(claude, Style::head, false, std::nullopt);
    ASSERT_TRUE(head);
    for (const double scale : {1.0, 2.0}) {
        // The drawing rectangle is 10 by 10 logical units, so 16 art pixels are squeezed into 10
        // device pixels at scale 1 and spread over 20 at scale 2. Neither is a whole-number ratio,
        // which is where smoothing would show.
        QImage target(static_cast<int>(10 * scale), static_cast<int>(10 * scale),
                      QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(scale);
        target.fill(Qt::transparent);
        {
            QPainter painter(&target);
            head->draw(painter, QRectF(0, 0, 10, 10));
        }
        // Each device pixel holds exactly one art pixel, never a blend.
        const QImage straight = target.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < straight.height(); ++y)
            for (int x = 0; x < straight.width(); ++x) {
                const QRgb pixel = straight.pixel(x, y);
                // The coded art has one blue value, reds in steps of 8 and greens in steps of 4,
                // so a mixture of neighbours can show up as a value between the steps.
                EXPECT_EQ(qBlue(pixel), testing::adultBlue) << scale << " " << x << "," << y;
                EXPECT_EQ(qRed(pixel) % 8, 0);
                EXPECT_EQ(qGreen(pixel) % 4, 0);
            }
    }
    const auto badge = renderer->badgeFrames(GlyphState::blocked);
    ASSERT_EQ(badge.size(), 1u);
    QImage small(20, 20, QImage::Format_ARGB32_Premultiplied);
    small.setDevicePixelRatio(2);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        head->draw(painter, QRectF(0, 0, 10, 10));
    }
    // The size is in device pixels: 10 units at a ratio of 2 are 20 by 20.
    EXPECT_EQ(head->rendered(QSize(20, 20)).size(), QSize(20, 20));
    EXPECT_EQ(pixelAt(small, 0, 0), pixelAt(head->rendered(QSize(20, 20)), 0, 0));
}

TEST(AgentIconRenderer, DecodesEachSheetOncePerHairAndRetriesMissingArt) {
    ArtFixture art;
    auto renderer = art.renderer();
    for (const GlyphState state : allGlyphStates)
        for (const Style style : {Style::head, Style::body}) {
            renderer->icon(claude, state, style, std::nullopt);
            renderer->character(claude, style, true, std::nullopt);
        }
    renderer->idleFrames(claude, Style::body, std::nullopt);
    // Icons, characters and idle frames all share one decoded sheet. A key that was never decoded
    // reads as 0, so this also fails if the sheet was not used.
    EXPECT_EQ(art.files->decodes[art.directory.path("characters/claude.png#0")], 1);
    EXPECT_EQ(art.files->decodes[art.directory.path("status/sprites.png#0")], 1);

    EXPECT_FALSE(renderer->tileImage("floor/missing"));
    EXPECT_FALSE(renderer->tileImage("floor/outside"));
    const auto tile = renderer->tileImage("floor/b");
    ASSERT_TRUE(tile);
    EXPECT_EQ(pixelAt(tile->pixels(), 0, 0), qRgb(70, 90, 80));
    EXPECT_EQ(renderer->tileImage("floor/b"), tile);
}

TEST(AgentIconRenderer, RecoloursHairOncePerColour) {
    ArtFixture art;
    auto renderer = art.renderer();
    const ModelIdentity anthropic{std::string("anthropic"), std::string("some-model")};
    for (int round = 0; round < 3; ++round) {
        for (const GlyphState state : allGlyphStates) {
            renderer->icon(claude, state, Style::body, std::nullopt);
            renderer->icon(claude, state, Style::body, anthropic);
        }
    }
    // One decode for the hair as drawn and one for the model's colour; repeating the states for
    // three rounds adds none.
    EXPECT_EQ(art.files->decodes[art.directory.path("characters/claude.png#0")], 2);
    const auto plain = renderer->character(claude, Style::body, false, std::nullopt);
    const auto sky = renderer->character(claude, Style::body, false, anthropic);
    ASSERT_TRUE(plain && sky);
    // Pixel (15, 31) is hair in the fixture's art and has to change; (3, 3) is not and has to
    // survive the recolouring.
    EXPECT_EQ(pixelAt(plain->pixels(), 15, 31), testing::drawnHair);
    EXPECT_NE(pixelAt(sky->pixels(), 15, 31), testing::drawnHair);
    EXPECT_EQ(pixelAt(sky->pixels(), 3, 3), pixelAt(plain->pixels(), 3, 3));
    EXPECT_NE(plain, sky);
}

TEST(AgentIconRenderer, WatchedHeadsCarryTheBadgeAndTheCacheEmptiesAtItsBound) {
    ArtFixture art;
    auto renderer = art.renderer();
    const auto head = renderer->character(claude, Style::head, false, std::nullopt);
    const WatchBadge watch{"Pi", SpriteVariantID{"claude"}, true};
    const auto watched = renderer->watchedHead(head, watch, QColor(Qt::white));
    ASSERT_TRUE(watched);
    // The head stays at the top left and the badge, 10 wide, starts at 9, so the image grows to 9
    // + 10 = 19.
    EXPECT_EQ(watched->size(), QSize(19, 19));
    const QImage pixels = watched->pixels();
    EXPECT_EQ(pixelAt(pixels, 0, 0), codedPixel(0, 7, testing::adultBlue));
    // The badge's ring at (9, 9, 10, 10) from the top left.
    EXPECT_EQ(qAlpha(pixelAt(pixels, 14, 9)), 255);
    EXPECT_EQ(qAlpha(pixelAt(pixels, 18, 0)), 0);
    EXPECT_EQ(renderer->watchedHead(head, watch, QColor(Qt::white)), watched);
    EXPECT_EQ(renderer->watchedHead(head, std::nullopt, QColor(Qt::white)), head);
    EXPECT_FALSE(renderer->watchedHead(std::nullopt, watch, QColor(Qt::white)));

    // The first badge and these 127 fill the cache to 128; the repeated call above and the two
    // without a badge or a head added no entry. One further key finds it full, so it is emptied
    // and then holds just the newcomer. The badges in the loop differ by name alone, so the name
    // has to be part of the key.
    for (int index = 1; index < 128; ++index) {
        renderer->watchedHead(head, WatchBadge{"w" + std::to_string(index), claude, false},
                              QColor(Qt::white));
    }
    EXPECT_EQ(renderer->watchedHeadCount(), 128u);
    renderer->watchedHead(head, WatchBadge{"one more", claude, false}, QColor(Qt::white));
    EXPECT_EQ(renderer->watchedHeadCount(), 1u);
}

TEST(AgentIconRenderer, WatchBadgeRingIsTheAccentOnlyAtThePost) {
    ArtFixture art;
    auto renderer = art.renderer();
    const QColor background(10, 20, 30);
    // The two badges differ in their last field alone, which switches the ring between the accent
    // and the background colour. Pixel (10, 1) lies on the ring.
    const auto atPost = renderer->watchBadgeImage({"Pi", claude, true}, background);
    const auto away = renderer->watchBadgeImage({"Pi", claude, false}, background);
    ASSERT_TRUE(atPost && away);
    EXPECT_EQ(atPost->size(), QSize(20, 20));
    EXPECT_EQ(pixelAt(atPost->pixels(), 10, 1), QColor(0x3F, 0x7F, 0xC4).rgb());
    EXPECT_EQ(pixelAt(away->pixels(), 10, 1), background.rgb());
}

TEST(AgentIconRenderer, LandingClipsNeedFourFramesWithADrawnMiddle) {
    ArtFixture art;
    auto renderer = art.renderer();
    // A landing clip is used whole or not at all: the fixture's gap and short variants give an
    // empty list, not a partial clip.
    EXPECT_EQ(renderer->landingFrames({claude, std::nullopt}).size(), 4u);
    EXPECT_TRUE(renderer->landingFrames({SpriteVariantID{"gap"}, std::nullopt}).empty());
    EXPECT_TRUE(renderer->landingFrames({SpriteVariantID{"short"}, std::nullopt}).empty());
    EXPECT_TRUE(renderer->walkFrames({claude, std::nullopt}, true).empty());
    EXPECT_EQ(renderer->idleFrames(claude, Style::head, std::nullopt).size(), 1u);
    const auto png = renderer->pngData({claude, std::nullopt});
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png).size(), QSize(16, 16));
}

TEST(AgentBadges, WorkingImagesComeFromTheFilesImages) {
    struct Case {
        int images;
        std::vector<int> shown;
    };
    // Images 3, 5, 7 and 5 are wanted, counted from 0, and those beyond the file's end are left
    // out. With 6 images 7 is dropped, which leaves 3, 5, 5; with 3 the highest index is 2, so
    // nothing remains.
    const std::vector<Case> cases = {{8, {3, 5, 7, 5}}, {6, {3, 5, 5}}, {3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.images);
        ArtFixture art(c.images);
        auto renderer = art.renderer();
        const auto frames = renderer->badgeFrames(GlyphState::working);
        ASSERT_EQ(frames.size(), c.shown.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].size(), QSize(12, 15));
            EXPECT_EQ(pixelAt(frames[i].pixels(), 0, 0), testing::workingColour(c.shown[i]));
        }
        // The copied counts show that asking again decodes nothing, even when the first answer was
        // an empty list.
        const auto decodes = art.files->decodes;
        EXPECT_EQ(renderer->badgeFrames(GlyphState::working).size(), c.shown.size());
        EXPECT_EQ(art.files->decodes, decodes);
    }
}

TEST(AgentBadges, StatusGlyphFramesCountThroughTheWorkingImages) {
    ArtFixture art;
    auto renderer = art.renderer();
    // The counter may run past the four frames and wraps: 4 % 4 = 0 gives image 3 again, and 5 % 4
    // = 1 gives image 5.
    const std::vector<int> expected = {3, 5, 7, 5, 3, 5};
    for (std::size_t counter = 0; counter < expected.size(); ++counter) {
        const auto frame = renderer->statusGlyphFrame(GlyphState::working, counter);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->size(), QSize(18, 18));
        EXPECT_EQ(pixelAt(frame->pixels(), 8, 8), testing::workingColour(expected[counter])) << counter;
        EXPECT_EQ(qAlpha(pixelAt(frame->pixels(), 1, 8)), 0);
    }
    // Quiet has a still glyph here, although its icon carries no badge.
    const auto quiet = renderer->statusGlyphFrame(GlyphState::quiet, 4);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(pixelAt(quiet->pixels(), 8, 8), testing::statusColour(3));
}

TEST(AgentBadges, RecoveryFramesRunBackwardsAndAFailureIsRemembered) {
    {
        ArtFixture art(8, 5);
        auto renderer = art.renderer();
        const auto frames = renderer->recoveryBadgeFrames();
        ASSERT_EQ(frames.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(frames[static_cast<std::size_t>(i)].size(), QSize(13, 15));
            // The sheet's last frame comes first: index 0 shows frame 4 - 0 = 4, and index 4 shows
            // frame 0.
            EXPECT_EQ(pixelAt(frames[static_cast<std::size_t>(i)].pixels(), 6, 7),
                      testing::recoveryColour(4 - i));
        }
    }
    ArtFixture wrong(8, 5, 97);
    auto renderer = wrong.renderer();
    EXPECT_TRUE(renderer->recoveryBadgeFrames().empty());
    wrong.manifest.sheets["status/recovery"].frameHeight = 96;
    // Rewrites the manifest under a renderer that has already failed. The temporary stream is
    // closed at the end of this statement, so the file is complete before the next call. The
    // answer stays empty because the first failure was kept, and neither call decoded an image.
    std::ofstream(wrong.directory.path("art-manifest.json")) << art::toJson(wrong.manifest).dump();
    EXPECT_TRUE(renderer->recoveryBadgeFrames().empty());
    EXPECT_TRUE(wrong.files->decodes.empty());
}

TEST(AgentBadges, StillBadgesPickTheirSprites) {
    ArtFixture art;
    auto renderer = art.renderer();
    const auto colourOf = [](const std::optional<PixelImage>& image) {
        // No image turns into 0, so a missing badge fails the comparison instead of being
        // dereferenced.
        return image ? pixelAt(image->pixels(), 0, 0) : QRgb(0);
    };
    EXPECT_EQ(colourOf(renderer->stateBadge(PortraitState::needsYou)), testing::statusColour(0));
    EXPECT_EQ(colourOf(renderer->stateBadge(PortraitState::errored)), testing::statusColour(2));
    EXPECT_EQ(colourOf(renderer->stateBadge(PortraitState::finished)), testing::statusColour(3));
    EXPECT_EQ(colourOf(renderer->stateBadge(PortraitState::idle)), testing::statusColour(4));
    EXPECT_EQ(colourOf(renderer->stateBadge(PortraitState::working)), testing::workingColour(7));
    EXPECT_EQ(colourOf(renderer->eventBadge(IslandEvent::input)), testing::statusColour(1));
    EXPECT_EQ(colourOf(renderer->eventBadge(IslandEvent::completed)), testing::statusColour(3));
    EXPECT_EQ(colourOf(renderer->eventBadge(IslandEvent::started)), testing::workingColour(7));
    EXPECT_EQ(renderer->sleepingBadgeFrames().size(), 2u);
    EXPECT_EQ(renderer->unwatchedBadge().size(), 1u);
    // The PNG shows cell 0 for both events, whereas eventBadge picks cell 3 for completed.
    for (const IslandEvent event : {IslandEvent::completed, IslandEvent::error}) {
        const auto png = renderer->activityBadgePNG(event);
        ASSERT_TRUE(png);
        const QImage decoded = QImage::fromData(*png);
        EXPECT_EQ(decoded.size(), QSize(12, 15));
        EXPECT_EQ(pixelAt(decoded, 0, 0), testing::statusColour(0));
    }
    EXPECT_FALSE(renderer->explainNote());
}

TEST(AgentBadges, SmallStatusSpritesHaveNoBadgeCrop) {
    glim::testing::qtApplication();
    // A sprite needs at least 14 columns and 25 rows: 13 by 32 is too narrow, 16 by 24 too low,
    // and 14 by 25 just fits.
    EXPECT_FALSE(AgentIconRenderer::badgeCrop(testing::filled(13, 32, qRgb(1, 1, 1))));
    EXPECT_FALSE(AgentIconRenderer::badgeCrop(testing::filled(16, 24, qRgb(1, 1, 1))));
    EXPECT_TRUE(AgentIconRenderer::badgeCrop(testing::filled(14, 25, qRgb(1, 1, 1))));
}

TEST(AgentIconRenderer, RefusesUnreasonableFrameSizes) {
    ArtFixture art;
    // An unusable claude sheet alone would fall back to neutral, so both sheets get a bad size
    // before character has nothing to return. The manifest is written before the renderer is made,
    // so that it works from these numbers.
    art.manifest.sheets["characters/claude"].frameWidth = 5000;
    art.manifest.sheets["characters/neutral"].frameHeight = 0;
    std::ofstream(art.directory.path("art-manifest.json")) << art::toJson(art.manifest).dump();
    auto renderer = art.renderer();
    EXPECT_TRUE(renderer->clipFrames("claude/idle/south", std::nullopt).empty());
    EXPECT_FALSE(renderer->character(claude, Style::head, false, std::nullopt));
}

}  // namespace
}  // namespace glim::app
