/*
 * Holds the art under GLIM_ART_BUILD_DIR to the clip names, frame sizes, counts, rates and pixel
 * positions written down here. Tests that need the manifest load it afresh, so they share no state
 * and can run in any order. requiredClips is the one table of expected clips: one test compares it
 * with the manifest, another with the textures SheetLoader cuts and recolours. frameOf reads image
 * files directly, which gives pixels that have not passed through the loader. The last test writes
 * enlarged contact sheets and a text index to GLIM_TEST_OUTPUT_DIR.
 */
#include "GlimArt/Build/ArtBuilder.hpp"
#include "GlimArt/Hair/HairRecolour.hpp"
#include "GlimArt/Images/ImageSource.hpp"
#include "GlimArt/Manifest/ArtManifestLoader.hpp"
#include "GlimArt/Sheets/SheetLoader.hpp"
#include "GlimArt/Sheets/TileSetBuilder.hpp"
#include "GlimArt/Verify/ArtVerifier.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QPainter>

#include <filesystem>
#include <fstream>
#include <set>

namespace glim::art {
namespace {

const std::string manifestPath = std::string(GLIM_ART_BUILD_DIR) + "/art-manifest.json";

ArtManifest projectManifest() {
    return ArtManifestLoader::load(manifestPath);
}

// Cuts one frame straight out of the sheet's first image, without SheetLoader. Cells are counted
// in whole frames from the top left: column 2, row 1 of a 16×32 sheet starts at x 32, y 32. The
// at() lookups throw for an undeclared clip, an undeclared sheet or an index past the last frame,
// which ends the test that asked.
QImage frameOf(const ArtManifest& manifest, const std::string& clip, std::size_t index = 0) {
    const ArtAnimation& animation = manifest.animations.at(clip);
    const ArtSheet& sheet = manifest.sheets.at(animation.sheet);
    const QImage image = *ImageSource(std::string(GLIM_ART_BUILD_DIR) + "/" + sheet.path).image(0);
    const GridCell cell = animation.frames.at(index);
    return image.copy(static_cast<int>(cell.column * sheet.frameWidth),
                      static_cast<int>(cell.row * sheet.frameHeight), static_cast<int>(sheet.frameWidth),
                      static_cast<int>(sheet.frameHeight));
}

// requiredClips and the face test also derive a "-child" variant from each base name, so a name
// added here needs both sets of clips.
const char* const variants[] = {"claude", "codex", "pi", "zcode", "antigravity", "neutral"};

TEST(ProjectArt, HasNoVerifierFindingAtAll) {
    const auto findings = verifier::verify(manifestPath, GLIM_ART_BUILD_DIR);
    // Each finding becomes its own failure, so one run reports the whole list instead of stopping
    // at the first.
    for (const ArtFinding& finding : findings) ADD_FAILURE() << finding.message;
}

// Every clip the office scene asks for, with its frame size, frame count and rate.
struct Required {
    std::string name;
    std::int64_t width;
    std::int64_t height;
    std::size_t frames;
    // Empty means the manifest must declare no rate: the test compares two optionals, and an empty
    // one equals no number, not even 0.
    std::optional<double> fps;
};

// Builds 250 entries: 12 variants (six bases, each with its child) times 19 clips make 228, and
// the fixed list adds 22. The loader test walks the same list, so an entry added here is also
// checked pixel by pixel for each hair colour.
std::vector<Required> requiredClips() {
    std::vector<Required> required;
    for (const std::string base : variants) {
        for (const std::string& variant : {base, base + "-child"}) {
            for (const char* facing : {"south", "north", "east", "west"}) {
                required.push_back({variant + "/idle/" + facing, 16, 32, 1, {}});
                required.push_back({variant + "/idle-loop/" + facing, 16, 32, 16, 8});
                required.push_back({variant + "/walk/" + facing, 16, 32, 4, 8});
            }
            for (const char* side : {"east", "west"}) {
                required.push_back({variant + "/sit/" + side, 16, 32, 1, {}});
                required.push_back({variant + "/sit-loop/" + side, 16, 32, 8, 8});
            }
            required.push_back({variant + "/hurt/south", 16, 32, 4, 10});
            required.push_back({variant + "/slump", 16, 32, 1, {}});
            required.push_back({variant + "/landing/south", 16, 32, 4, 12});
        }
    }
    // These clips do not follow the variant pattern, so they are written out one by one. Sizes
    // differ even within a group: status/recovery is 48×96 while status/sleeping is 16×16.
    for (const Required& owner : std::vector<Required>{
             {"owner/idle/south", 16, 32, 1, {}},   {"owner/attend/east", 16, 32, 1, {}},
             {"owner/lift/south", 16, 32, 1, {}},   {"owner/walk/south", 16, 32, 4, 8},
             {"owner/walk/north", 16, 32, 4, 8},    {"owner/walk/east", 16, 32, 4, 8},
             {"owner/walk/west", 16, 32, 4, 8},     {"owner/motion/typing", 16, 32, 4, 6},
             {"owner/motion/lift", 16, 32, 4, 4},   {"status/needs-approval", 16, 32, 1, {}},
             {"status/needs-input", 16, 32, 1, {}}, {"status/errored", 16, 32, 1, {}},
             {"status/quiet", 16, 32, 1, {}},       {"status/working", 16, 32, 8, 8},
             {"status/sleeping", 16, 16, 4, 2},     {"status/unwatched", 16, 16, 1, {}},
             {"status/recovery", 48, 96, 1, {}},    {"note/circles", 16, 16, 1, {}},
             {"note/letter", 16, 16, 1, {}},        {"note/explain", 16, 16, 1, {}},
             {"door/shut", 16, 32, 1, {}},          {"door/open", 16, 32, 4, 20}})
        required.push_back(owner);
    return required;
}

TEST(ProjectArt, DeclaresEveryRequiredNameWithItsSizeCountAndRate) {
    const std::vector<Required> required = requiredClips();
    const ArtManifest manifest = projectManifest();
    for (const Required& entry : required) {
        const auto found = manifest.animations.find(entry.name);
        // A missing name is reported and skipped, because the end iterator has no sheet or frames
        // to look at; the names after it are still checked.
        if (found == manifest.animations.end()) {
            ADD_FAILURE() << "missing " << entry.name;
            continue;
        }
        const ArtSheet& sheet = manifest.sheets.at(found->second.sheet);
        EXPECT_EQ(sheet.frameWidth, entry.width) << entry.name;
        EXPECT_EQ(sheet.frameHeight, entry.height) << entry.name;
        EXPECT_EQ(found->second.frames.size(), entry.frames) << entry.name;
        EXPECT_EQ(found->second.fps, entry.fps) << entry.name;
    }
    // Exact totals, so adding or removing a tile or prop means changing the number here, and for
    // tiles also the group count in the loader test.
    EXPECT_EQ(manifest.tiles.size(), 27u);
    EXPECT_EQ(manifest.props.size(), 107u);
    // These count the images inside the GIF files, not the frames in the manifest. For
    // status/working both are 8, but status/recovery holds 11 images while its clip is required to
    // have one frame.
    EXPECT_EQ(ImageSource(std::string(GLIM_ART_BUILD_DIR) + "/status/working.gif").imageCount(), 8);
    EXPECT_EQ(ImageSource(std::string(GLIM_ART_BUILD_DIR) + "/status/recovery.gif").imageCount(), 11);
}

TEST(ProjectArt, EyesAndSkinStandWhereSleepingFacesArePainted) {
    const ArtManifest manifest = projectManifest();
    // qRgb sets alpha to 255, so a pixel must be opaque as well as of this shade to count as skin.
    const QRgb skin = qRgb(0xff, 0xce, 0xb2);
    for (const std::string base : variants) {
        for (const bool child : {false, true}) {
            const std::string variant = child ? base + "-child" : base;
            const QImage frame = frameOf(manifest, variant + "/idle/south");
            // A child's face sits two rows lower: the eyes are looked for on rows 22 and 23
            // instead of 20 and 21, with the left eye at x 6 instead of 5. The right eye is at x
            // 10 for both.
            const int top = child ? 22 : 20;
            const int left = child ? 6 : 5;
            const int skinX = child ? 7 : 6;
            for (const int y : {top, top + 1}) {
                for (const int x : {left, 10})
                    EXPECT_NE(frame.pixel(x, y), skin) << variant << " eye at " << x << "," << y;
                EXPECT_EQ(frame.pixel(skinX, y), skin) << variant << " skin at " << skinX << "," << y;
            }
            // Only opacity is asked for here: the second landing frame must have something drawn
            // at (8, 28).
            EXPECT_GT(qAlpha(frameOf(manifest, variant + "/landing/south", 1).pixel(8, 28)), 0) << variant;
        }
    }
}

TEST(ProjectArt, RecolouringChangesOnlyHairPixels) {
    const ArtManifest manifest = projectManifest();
    for (const auto& [vendor, entry] : manifest.hairVendors) {
        // The same sheet is recoloured for each vendor, so the runs differ only in their mapping.
        const ArtSheet& sheet = manifest.sheets.at("characters/claude");
        const QImage drawn = *ImageSource(std::string(GLIM_ART_BUILD_DIR) + "/" + sheet.path).image(0);
        const QImage recoloured =
            *hair::recolour(drawn, hair::mapping("characters/claude", vendor, manifest));
        std::set<QRgb> hairShades;
        // Setting the alpha byte lets a palette colour compare equal to what pixel() returns for
        // an opaque pixel.
        for (const std::string& text : sheet.hair->colours)
            hairShades.insert(0xFF000000u | hair::parseHex(text)->packed());
        std::size_t changed = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (drawn.pixel(x, y) == recoloured.pixel(x, y)) continue;
                ++changed;
                // The drawn pixel is looked up, not the recoloured one: the question is where a
                // change happened, not what it became.
                EXPECT_TRUE(hairShades.contains(drawn.pixel(x, y))) << vendor << " at " << x << "," << y;
            }
        }
        // Without this, a mapping that changed nothing would pass the loop above.
        EXPECT_GT(changed, 0u) << vendor;
    }
}

TEST(ProjectArt, RecoveryBadgeReducedThreeToOneIsItsDrawing) {
    const ImageSource source(std::string(GLIM_ART_BUILD_DIR) + "/status/recovery.gif");
    for (int k = 0; k < source.imageCount(); ++k) {
        const QImage image = *source.image(k);
        // Stops on a wrong size, because copy() fills the area beyond an image with transparent
        // pixels, and those would pass as uniform blocks.
        ASSERT_EQ(image.size(), QSize(48, 96));
        // 39×45 is 13×15 blocks of 3×3 pixels, and each pixel is compared with the top left one of
        // its block. Block (12, 14) starts at (36, 42) and ends at (38, 44), the last pixel of the
        // crop.
        const QImage badge = image.copy(6, 30, 39, 45);
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 13; ++x)
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx)
                        ASSERT_EQ(badge.pixel(x * 3 + dx, y * 3 + dy), badge.pixel(x * 3, y * 3)) << k;
    }
}

TEST(ProjectArt, TheSheetLoaderServesEveryRequiredClipForEveryHairColour) {
    const ArtManifest manifest = projectManifest();
    SheetLoader loader(manifest, GLIM_ART_BUILD_DIR);
    // The first entry stands for no hair colour asked for. That is not the same as no recolouring,
    // since hairMapping can still return a mapping for it.
    std::vector<std::optional<std::string>> hairColours{std::nullopt};
    for (const auto& [vendor, entry] : manifest.hairVendors) hairColours.emplace_back(vendor);
    // QImage equality also compares the pixel format, so both sides are brought to ARGB32 first.
    const auto asDrawn = [](const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); };
    for (const Required& clip : requiredClips()) {
        const ArtAnimation& animation = manifest.animations.at(clip.name);
        const QImage sheet = loader.sheetImage(animation.sheet);
        for (const auto& hairColour : hairColours) {
            const auto textures = loader.animationTextures(clip.name, hairColour);
            // Asserted before the loop, because the same index is then used on animation.frames
            // without a range check.
            ASSERT_EQ(textures.size(), clip.frames) << clip.name;
            const HairMapping mapping = loader.hairMapping(animation.sheet, hairColour);
            for (std::size_t i = 0; i < textures.size(); ++i) {
                ASSERT_EQ(textures[i].size(),
                          (sg::Size{static_cast<double>(clip.width), static_cast<double>(clip.height)}))
                    << clip.name;
                const GridCell cell = animation.frames[i];
                QImage expected = sheet.copy(static_cast<int>(cell.column * clip.width),
                                             static_cast<int>(cell.row * clip.height),
                                             static_cast<int>(clip.width), static_cast<int>(clip.height));
                // The expected frame is cut first and recoloured afterwards; the loader must give
                // the same pixels whichever order it works in. An empty mapping leaves the frame
                // as drawn.
                if (!mapping.empty()) expected = *hair::recolour(expected, mapping);
                ASSERT_EQ(asDrawn(textures[i].toImage()), asDrawn(expected))
                    << clip.name << " frame " << i << " hair " << hairColour.value_or("none");
            }
        }
    }
    // A prop's texture takes its size from the image file, so this holds the file to the size the
    // manifest declares.
    for (const auto& [name, prop] : manifest.props)
        EXPECT_EQ(loader.propTexture(name).size(),
                  (sg::Size{static_cast<double>(prop.size.width), static_cast<double>(prop.size.height)}))
            << name;
    const sg::TileSet tiles = tileSets::makeTileSet(manifest, loader);
    EXPECT_EQ(tiles.groups.size(), 27u);
    EXPECT_EQ(tiles.defaultTileSize, (sg::Size{16, 16}));
}

TEST(ProjectArt, WritesContactSheetsForAPersonToLookAt) {
    namespace fs = std::filesystem;
    fs::create_directories(GLIM_TEST_OUTPUT_DIR);
    const ArtManifest manifest = projectManifest();
    std::ofstream index(std::string(GLIM_TEST_OUTPUT_DIR) + "/index.txt");
    // Draws pictures ten to a row at three times their size and adds one line per picture to the
    // shared index. A cell is the largest width and height in the list plus one pixel on each
    // side. With 16-pixel pictures a column is 18 wide, so the picture in column 1 starts at (18 +
    // 1) × 3 = 57.
    const auto write = [&](const std::string& file,
                           const std::vector<std::pair<std::string, QImage>>& pictures) {
        const int columns = 10;
        int cellW = 0;
        int cellH = 0;
        for (const auto& [name, picture] : pictures) {
            cellW = std::max(cellW, picture.width());
            cellH = std::max(cellH, picture.height());
        }
        // Rounds up, so 21 pictures take (21 + 9) / 10 = 3 rows. An empty list gives no rows and
        // so a null image, and saving that fails the test.
        const int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
        QImage sheet((cellW + 2) * columns * 3, (cellH + 2) * rows * 3, QImage::Format_ARGB32);
        sheet.fill(QColor(0x3a, 0x34, 0x40));
        QPainter painter(&sheet);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const int c = static_cast<int>(i) % columns;
            const int r = static_cast<int>(i) / columns;
            const QImage& picture = pictures[i].second;
            painter.drawImage(QRect(((cellW + 2) * c + 1) * 3, ((cellH + 2) * r + 1) * 3, picture.width() * 3,
                                    picture.height() * 3),
                              picture);
            // Rows and columns in the index count from zero.
            index << file << " row " << r << " column " << c << ": " << pictures[i].first << "\n";
        }
        // Painting ends before the save; otherwise the painter would stay active on the image
        // until the lambda returns.
        painter.end();
        EXPECT_TRUE(sheet.save(QString::fromStdString(std::string(GLIM_TEST_OUTPUT_DIR) + "/" + file)));
    };
    std::vector<std::pair<std::string, QImage>> characters;
    for (const std::string base : {"claude", "codex", "pi", "zcode", "antigravity", "neutral", "owner"}) {
        for (const std::string& variant : {base, base + "-child"}) {
            // Names without an idle/south clip are left out. A name that has one needs the other
            // clips listed below too, because frameOf throws on a missing one.
            if (!manifest.animations.contains(variant + "/idle/south")) continue;
            for (const char* clip : {"/idle/south", "/idle/north", "/idle/east", "/idle/west", "/sit/east",
                                     "/walk/south", "/hurt/south", "/slump", "/idle-loop/south"}) {
                // Two of the longer clips show a later frame. Index 0 is the only one that exists
                // in single-frame clips such as slump.
                const std::size_t frame = std::string(clip) == "/idle-loop/south" ? 4
                                          : std::string(clip) == "/walk/south"    ? 1
                                                                                  : 0;
                characters.emplace_back(variant + clip, frameOf(manifest, variant + clip, frame));
            }
        }
    }
    write("characters.png", characters);
    std::vector<std::pair<std::string, QImage>> badges;
    // A clip appears once per frame under the same name, so the four frames of door/open take four
    // lines of the index.
    for (const auto& [name, animation] : manifest.animations) {
        if (name.starts_with("status/") || name.starts_with("note/") || name.starts_with("door/"))
            for (std::size_t i = 0; i < animation.frames.size(); ++i)
                badges.emplace_back(name, frameOf(manifest, name, i));
    }
    write("badges.png", badges);
    std::vector<std::pair<std::string, QImage>> tiles;
    for (const auto& [name, tile] : manifest.tiles) {
        const ArtSheet& sheet = manifest.sheets.at(tile.sheet);
        const QImage image = *ImageSource(std::string(GLIM_ART_BUILD_DIR) + "/" + sheet.path).image(0);
        // The cell is multiplied by 16 rather than by the sheet's frame size, which relies on the
        // 16×16 grid that the loader test checks through defaultTileSize.
        tiles.emplace_back(name, image.copy(static_cast<int>(tile.cell.column * 16),
                                            static_cast<int>(tile.cell.row * 16), 16, 16));
    }
    write("tiles.png", tiles);
    std::vector<std::pair<std::string, QImage>> props;
    for (const auto& [name, prop] : manifest.props)
        props.emplace_back(name, *ImageSource(std::string(GLIM_ART_BUILD_DIR) + "/" + prop.path).image(0));
    write("props.png", props);
}

}  // namespace
}  // namespace glim::art
