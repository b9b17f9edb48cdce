/*
 * Checks how textures are cut, converted and compared, and how a tile set finds its groups.
 * Sub-textures are given as unit rectangles with the origin at the bottom left, while pixelRect
 * and QImage count rows from the top, so most expected values involve turning y round. Input that
 * cannot make a picture gives an empty texture, not an error.
 */
#include "GlimSceneGraph/Textures/Texture.hpp"
#include "GlimSceneGraph/Textures/TileSet.hpp"
#include "GlimSceneGraph/tests/Bitmap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace glim::sg {
namespace {

using testing::bitmap;
using testing::difference;

TEST(TextureTest, SubTexturesCountRowsFromTheBottom) {
    // 4 × 2 cells of 16 × 16 on a 64 × 32 sheet; the manifest's cell [0, 0] is the top left.
    QImage sheet(64, 32, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::blue);
    // One red pixel in the top left corner of a blue sheet shows at once if the rows are counted
    // from the wrong end.
    sheet.setPixel(0, 0, qRgb(255, 0, 0));
    const Texture whole = Texture::fromImage(sheet);
    const Texture cell = whole.subTexture({{0, 0.5}, {0.25, 0.5}});
    EXPECT_EQ(cell.pixelRect(), QRect(0, 0, 16, 16));
    EXPECT_EQ(cell.size(), (Size{16, 16}));
    EXPECT_EQ(cell.toImage().pixel(0, 0), qRgb(255, 0, 0));
    // A sub-texture of a sub-texture is measured in the inner one.
    EXPECT_EQ(cell.subTexture({{0.5, 0}, {0.5, 0.5}}).pixelRect(), QRect(8, 8, 8, 8));
}

// Each expected rectangle follows from rounding its edges in pixels. In the third case the unit
// rows 0.26 to 0.76 from the bottom are 2.4 to 7.4 from the top, giving rows 2 to 7 and a height
// of 5. In the last, 0.5 with size -0.5 spans 0 to 0.5, so the lower left quarter is meant.
TEST(TextureTest, SubTextureEdgesRoundToWholePixels) {
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const Texture texture = Texture::fromImage(image);
    const struct {
        Rect unit;
        QRect pixels;
    } cases[] = {
        {{{0.04, 0.0}, {0.5, 1}}, QRect(0, 0, 5, 10)},    // 0.4 and 5.4 round down
        {{{0.05, 0.0}, {0.5, 1}}, QRect(1, 0, 5, 10)},    // 0.5 and 5.5 round up
        {{{0, 0.26}, {1, 0.5}}, QRect(0, 2, 10, 5)},      // rows 2.4 to 7.4 from the top
        {{{0.5, 0.5}, {-0.5, -0.5}}, QRect(0, 5, 5, 5)},  // a negative size is turned round
    };
    for (const auto& row : cases) EXPECT_EQ(texture.subTexture(row.unit).pixelRect(), row.pixels);
}

TEST(TextureTest, PixelsOutsideTheImageAreTransparent) {
    const Texture texture = Texture::fromImage(bitmap({"RG", "BW"}));
    // The rectangle covers pixel columns 1 and 2 of a two-column image. Column 1 holds G and W,
    // column 2 does not exist and comes out clear, and the result keeps its full width.
    const QImage shifted = texture.subTexture({{0.5, 0}, {1, 1}}).toImage();
    EXPECT_EQ(difference(shifted, bitmap({"G_", "W_"})), "");
    EXPECT_TRUE(texture.subTexture({{5, 5}, {1, 1}}).toImage().pixel(0, 0) == 0);
}

TEST(TextureTest, RgbaBytesArePremultiplied) {
    const std::vector<std::uint8_t> bytes = {255, 0, 0, 128, 0, 0, 255, 255};
    const Texture texture = Texture::fromRgba(bytes, 2, 1);
    ASSERT_FALSE(texture.isEmpty());
    EXPECT_EQ(texture.image().format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(texture.size(), (Size{2, 1}));
    // For this format QImage::pixel returns the stored value, so red reads 255 × 128 / 255 = 128
    // and not 255.
    const QRgb half = texture.image().pixel(0, 0);
    EXPECT_EQ(qAlpha(half), 128);
    EXPECT_EQ(qRed(half), 128);
    EXPECT_EQ(texture.image().pixel(1, 0), qRgb(0, 0, 255));
}

TEST(TextureTest, BadInputGivesTheEmptyTexture) {
    // Eight bytes are two RGBA pixels, so a 3 × 1 image, which needs twelve, is refused.
    const std::vector<std::uint8_t> bytes(8, 255);
    EXPECT_TRUE(Texture::fromRgba(bytes, 3, 1).isEmpty());
    EXPECT_TRUE(Texture::fromRgba(bytes, 0, 0).isEmpty());
    EXPECT_TRUE(Texture::fromRgba({}, 1, 1).isEmpty());
    EXPECT_TRUE(Texture::fromImage(QImage()).isEmpty());
    EXPECT_TRUE(Texture().subTexture({{0, 0}, {1, 1}}).isEmpty());
    EXPECT_TRUE(Texture::fromImage(bitmap({"R"})).subTexture({{std::nan(""), 0}, {1, 1}}).isEmpty());
    EXPECT_EQ(Texture().size(), (Size{0, 0}));
    EXPECT_EQ(Texture(), Texture());
}

// Equality follows identity, not content: a copy stays equal, but two textures made from the same
// picture differ, and so do two cuts of the same rectangle. Code that compares textures must
// therefore keep a sub-texture and not cut it again. Sharing is checked through constBits, since
// QImage::bits could detach and copy the pixels.
TEST(TextureTest, TexturesAreEqualOnlyToThemselves) {
    const Texture texture = Texture::fromImage(bitmap({"RG"}));
    const Texture copy = texture;
    EXPECT_EQ(copy, texture);
    EXPECT_NE(Texture::fromImage(bitmap({"RG"})), texture);
    EXPECT_NE(texture.subTexture({{0, 0}, {1, 1}}), texture.subTexture({{0, 0}, {1, 1}}));
    // Sub-textures share the pixels instead of copying them.
    EXPECT_EQ(texture.subTexture({{0, 0}, {0.5, 1}}).image().constBits(), texture.image().constBits());
}

TEST(TileSetTest, GroupsAreFoundByNameTheLastOfANameWinning) {
    const Texture first = Texture::fromImage(bitmap({"R"}));
    const Texture second = Texture::fromImage(bitmap({"G"}));
    const TileSet set{{{"floor", first, {16, 16}}, {"wall", first, {16, 16}}, {"floor", second, {16, 16}}},
                      Size{16, 16}};
    // An assertion, not an expectation, because the next line dereferences the pointer. An unknown
    // name gives null.
    ASSERT_NE(set.group("floor"), nullptr);
    EXPECT_EQ(set.group("floor")->texture, second);
    EXPECT_EQ(set.group("wall")->texture, first);
    EXPECT_EQ(set.group("door"), nullptr);
    EXPECT_FALSE(TileSet{}.defaultTileSize.has_value());
}

}  // namespace
}  // namespace glim::sg
