/*
 * Checks how makeTileSet turns a manifest's tiles into a tile set: one frame size for the whole
 * set, groups in name order, and errors for sheets that are undeclared or unreadable. Most of the
 * failure cases need no image at all, because CountingLoader answers each read with nothing and
 * counts it. A count of zero then shows that the manifest was judged before a file was asked for.
 * The test of a successful build uses a real PNG and a plain SheetLoader.
 */
#include "GlimArt/Images/ImageSource.hpp"
#include "GlimArt/Manifest/ArtError.hpp"
#include "GlimArt/Sheets/TileSetBuilder.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace glim::art {
namespace {

// A loader over a directory without any image, counting what it tries to read.
struct CountingLoader {
    explicit CountingLoader(ArtManifest manifest)
        : loader(std::move(manifest), "/nonexistent", [this](const std::string&) -> std::optional<QImage> {
              ++reads;
              return std::nullopt;
          }) {}

    // Declared before the loader so that it is already zero when the loader is built and outlives
    // the callback that counts into it. That callback points at this object, so a copy would still
    // count into the original.
    int reads = 0;
    SheetLoader loader;
};

// Gives each named sheet one tile at cell (0, 0), so the sizes passed in are exactly the frame
// sizes the tiles span.
ArtManifest tilesOn(const std::vector<std::pair<std::string, PixelSize>>& sheets) {
    ArtManifest manifest;
    for (const auto& [name, size] : sheets) {
        manifest.sheets[name] = {name + ".png", size.width, size.height, {}, {}};
        manifest.tiles["tile/" + name] = {name, {0, 0}};
    }
    return manifest;
}

TEST(TileSetBuilder, RefusesMixedFrameSizesBeforeReadingAnyImage) {
    struct Case {
        std::vector<std::pair<std::string, PixelSize>> sheets;
        std::string detail;
    };
    // The sizes are listed once each and in text order, not by number or by tile: 16×16 comes
    // before 8×8 because 1 sorts before 8, and the 16×32 shared by two sheets appears once.
    const Case cases[] = {
        {{{"small", {16, 16}}, {"big", {32, 32}}}, "16×16, 32×32"},
        {{{"tiny", {8, 8}}, {"small", {16, 16}}}, "16×16, 8×8"},
        {{{"a", {16, 32}}, {"b", {32, 16}}, {"c", {16, 32}}}, "16×32, 32×16"},
    };
    for (const Case& c : cases) {
        CountingLoader counting(tilesOn(c.sheets));
        try {
            tileSets::makeTileSet(counting.loader.manifest(), counting.loader);
            ADD_FAILURE() << "mixed sizes accepted: " << c.detail;
        } catch (const ArtError& error) {
            EXPECT_EQ(error, ArtError::mixedTileFrameSizes(c.detail));
            EXPECT_EQ(
                error.description(),
                "tile entries span sheets with different frame sizes — one tile grid per set: " + c.detail);
        }
        EXPECT_EQ(counting.reads, 0) << c.detail;
    }
}

TEST(TileSetBuilder, ATileOnAnUndeclaredSheetIsAnUnknownSheet) {
    ArtManifest manifest = tilesOn({{"floor", {16, 16}}});
    // No tile uses this sheet, so its 32×32 frames must not count as a second tile size.
    manifest.sheets["big"] = {"big.png", 32, 32, {}, {}};
    // Two tiles name undeclared sheets; the error reports the one whose tile name sorts first.
    manifest.tiles["a/wall"] = {"walls", {0, 0}};
    manifest.tiles["b/wall"] = {"elsewhere", {0, 0}};
    CountingLoader counting(manifest);
    try {
        tileSets::makeTileSet(manifest, counting.loader);
        ADD_FAILURE() << "an undeclared sheet was accepted";
    } catch (const ArtError& error) {
        EXPECT_EQ(error, ArtError::unknownSheet("walls"));
    }
    EXPECT_EQ(counting.reads, 0);
}

TEST(TileSetBuilder, AManifestWithoutTilesGivesAnEmptySetWithoutDefaultSize) {
    CountingLoader counting(ArtManifest{});
    // An empty manifest is no error and gives a set equal to a default-built one.
    EXPECT_EQ(tileSets::makeTileSet(ArtManifest{}, counting.loader), sg::TileSet{});
}

TEST(TileSetBuilder, MakesAGroupPerTileInNameOrderFromTheLoadersTextures) {
    testing::TemporaryDirectory directory;
    QImage sheet(32, 16, QImage::Format_ARGB32);
    sheet.fill(qRgb(9, 9, 9));
    sheet.save(QString::fromStdString(directory.path("tiles.png")), "PNG");
    ArtManifest manifest;
    manifest.sheets["tiles"] = {"tiles.png", 16, 16, {}, {}};
    // Added out of name order on purpose of the check below, and placed on the same cell as
    // floor/c.
    manifest.tiles["wall/b"] = {"tiles", {1, 0}};
    manifest.tiles["floor/a"] = {"tiles", {0, 0}};
    manifest.tiles["floor/c"] = {"tiles", {1, 0}};
    SheetLoader loader(manifest, directory.path());
    const sg::TileSet set = tileSets::makeTileSet(manifest, loader);
    ASSERT_EQ(set.groups.size(), 3u);
    const char* const names[] = {"floor/a", "floor/c", "wall/b"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(set.groups[i].name, names[i]);
        EXPECT_EQ(set.groups[i].texture, loader.tileTexture(names[i]));
        EXPECT_EQ(set.groups[i].size, (sg::Size{16, 16}));
    }
    // Both tiles point at cell (1, 0): they stay separate groups with equal textures.
    EXPECT_EQ(set.groups[1].texture, set.groups[2].texture);
    EXPECT_EQ(set.defaultTileSize, (sg::Size{16, 16}));
    EXPECT_EQ(set.group("wall/b")->texture.pixelRect(), QRect(16, 0, 16, 16));
}

TEST(TileSetBuilder, PassesTheLoadersReadingFailureThrough) {
    // A single sheet passes the size check, so the build goes on to the read, which fails. The
    // error must arrive unchanged, with the sheet's name and the joined path.
    ArtManifest manifest = tilesOn({{"floor", {16, 16}}});
    CountingLoader counting(manifest);
    try {
        tileSets::makeTileSet(manifest, counting.loader);
        ADD_FAILURE() << "a missing sheet was accepted";
    } catch (const ArtError& error) {
        EXPECT_EQ(error, ArtError::sheetUnreadable("floor", "/nonexistent/floor.png"));
    }
}

}  // namespace
}  // namespace glim::art
