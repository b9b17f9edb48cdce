#include "GlimArt/Manifest/ArtError.hpp"
#include "GlimArt/Placeholders/PlaceholderArt.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QImageReader>

#include <unistd.h>
#include <filesystem>

namespace glim::art {
namespace {

namespace fs = std::filesystem;
using Wrote = PlaceholderWrite::Wrote;
using Kept = PlaceholderWrite::KeptExisting;

// A fixed format makes pixels comparable with qRgb, whose alpha is 255, so each colour match also
// proves that the pixel is opaque.
QImage readBack(const std::string& path) {
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
}

TEST(PlaceholderArt, DrawsFiguresCheckerboardsAndProps) {
    ArtManifest manifest;
    manifest.sheets["chars"] = {"chars.png", 16, 16, {}, {}};
    manifest.sheets["big"] = {"big.png", 32, 48, {}, {}};
    manifest.sheets["floor"] = {"floor.png", 16, 16, "#ff0000", {}};
    manifest.sheets["lonely"] = {"lonely.png", 8, 8, "nonsense", {}};
    // These cells set the sheet's size: the highest column is 3 and the highest row 1, so 4 × 2
    // frames of 16 px make 64×32.
    manifest.animations["walk"] = {"chars", {{3, 0}, {0, 1}}, {}, {}};
    manifest.animations["big"] = {"big", {{0, 0}}, {}, {}};
    manifest.tiles["a"] = {"floor", {1, 0}};
    manifest.props["office/rug"] = {"props/rug.png", {40, 24}};
    testing::TemporaryDirectory directory;
    const auto results = placeholders::write(manifest, directory.path());
    // Sheets come first, then props, each in name order. \"lonely\" is used by no animation or
    // tile and still gets one frame.
    EXPECT_EQ(results, (std::vector<PlaceholderWrite>{{"big", "big.png", Wrote{32, 48}},
                                                      {"chars", "chars.png", Wrote{64, 32}},
                                                      {"floor", "floor.png", Wrote{32, 16}},
                                                      {"lonely", "lonely.png", Wrote{8, 8}},
                                                      {"office/rug", "props/rug.png", Wrote{40, 24}}}));
    const QImage chars = readBack(directory.path("chars.png"));
    EXPECT_EQ(chars.pixel(6, 0), qRgb(69, 76, 88));          // dark shade of #7e8aa0 on the head's top
    EXPECT_EQ(chars.pixel(6, 1), qRgb(126, 138, 160));       // the cell colour in cell [0, 0]
    // No animation uses this cell, yet it is drawn, so the whole grid is filled.
    EXPECT_EQ(chars.pixel(16 + 6, 1), qRgb(107, 117, 136));  // the alternate colour in cell [1, 0]
    EXPECT_EQ(qAlpha(chars.pixel(0, 0)), 0);
    const QImage big = readBack(directory.path("big.png"));
    EXPECT_EQ(qAlpha(big.pixel(0, 47)), 0);
    EXPECT_EQ(big.pixel(12, 16), qRgb(69, 76, 88));  // p = 2: x0 = 0, y0 = 16, the head's top at n = 6
    // Same colour as the pixel diagonally before it: at p = 2 a figure's dot covers 2×2 pixels.
    EXPECT_EQ(big.pixel(13, 17), qRgb(69, 76, 88));
    const QImage floor = readBack(directory.path("floor.png"));
    // The edge of a checkerboard cell is the colour at 0.6, 255 × 0.6 = 153. The neighbouring cell
    // has it at 0.85, which gives 217.
    EXPECT_EQ(floor.pixel(0, 0), qRgb(153, 0, 0));
    EXPECT_EQ(floor.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(floor.pixel(21, 5), qRgb(217, 0, 0));
    // \"nonsense\" is no colour, so the default #7e8aa0 is used and no error is raised.
    EXPECT_EQ(readBack(directory.path("lonely.png")).pixel(3, 3), qRgb(126, 138, 160));
    const QImage rug = readBack(directory.path("props/rug.png"));
    EXPECT_EQ(rug.pixel(0, 10), qRgb(76, 83, 96));
    EXPECT_EQ(rug.pixel(10, 10), qRgb(126, 138, 160));
    // A second run finds every file in place and must overwrite none of them.
    for (const PlaceholderWrite& again : placeholders::write(manifest, directory.path()))
        EXPECT_EQ(again.action, (std::variant<Wrote, Kept>(Kept{}))) << again.name;
}

TEST(PlaceholderArt, WritesNothingOutsideTheArtDirectory) {
    testing::TemporaryDirectory outside;
    testing::TemporaryDirectory directory;
    fs::create_directory(directory.path("art"));
    const std::string art = directory.path("art");
    // By its text a path through this link stays inside the directory; only resolving the link
    // shows that it leads out.
    fs::create_directory_symlink(outside.path(), art + "/linked");
    // The target does not exist. A check that follows links would call the file missing, and
    // writing through the link would create it outside.
    fs::create_symlink(outside.path("dangling.png"), art + "/dangling.png");
    // Besides absolute and climbing paths, the list has the empty path and \".\", which name no
    // file of their own, and a folder beyond the link that does not exist yet.
    const std::string attacks[] = {
        "",
        "/tmp/escape.png",
        "../escape.png",
        "sub/../../escape.png",
        "linked/escape.png",
        "linked/deeper/escape.png",
        ".",
    };
    for (const std::string& path : attacks) {
        ArtManifest manifest;
        manifest.props["office/x"] = {path, {4, 4}};
        EXPECT_THROW(placeholders::write(manifest, art), ArtError) << path;
    }
    ArtManifest dangling;
    dangling.props["office/x"] = {"dangling.png", {4, 4}};
    // The link itself counts as an existing entry, so it is kept and not written through.
    EXPECT_EQ(placeholders::write(dangling, art).front().action, (std::variant<Wrote, Kept>(Kept{})));
    // Refusing is not enough: no file or folder may have been made on the way to the error.
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_FALSE(fs::exists(directory.path("escape.png")));
    EXPECT_FALSE(fs::exists("/tmp/escape.png"));

    ArtManifest staysInside;
    // The detour through \"sub\" cancels out, so the picture lands directly in the art directory
    // and the folder is not created.
    staysInside.props["office/x"] = {"sub/../inside.png", {4, 4}};
    EXPECT_EQ(placeholders::write(staysInside, art).front().action, (std::variant<Wrote, Kept>(Wrote{4, 4})));
    EXPECT_TRUE(fs::is_regular_file(art + "/inside.png"));
    EXPECT_FALSE(fs::exists(art + "/sub"));
}

TEST(PlaceholderArt, RefusesSizesItCannotDraw) {
    testing::TemporaryDirectory directory;
    // The first sheet has no width. In the second, column 300 asks for 301 frames of 16 px, 4816
    // px in all, which is too wide to be drawn.
    const std::pair<ArtSheet, GridCell> cases[] = {
        {{"zero.png", 0, 16, {}, {}}, {0, 0}},
        {{"wide.png", 16, 16, {}, {}}, {300, 0}},
    };
    for (const auto& [sheet, cell] : cases) {
        ArtManifest manifest;
        manifest.sheets["s"] = sheet;
        manifest.tiles["t"] = {"s", cell};
        EXPECT_THROW(placeholders::write(manifest, directory.path()), ArtError) << sheet.path;
        // The refusal has to come before a file is created.
        EXPECT_FALSE(fs::exists(directory.path(sheet.path)));
    }
}

}  // namespace
}  // namespace glim::art
