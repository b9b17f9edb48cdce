/*
 * Exercises three parts of the art pipeline against files on disk: the manifest verifier, the
 * directory writer and the builder. The verifier test builds images and a manifest with known
 * faults in memory, then compares the whole list of findings in one go. The builder tests write a
 * palette and a drawing source into a temporary directory, build from them, and either read the
 * resulting images back pixel by pixel or check the error text. The palette and sheet constants in
 * the middle fix the coordinates and colours that the builder tests expect, so the two must change
 * together.
 */
#include "GlimArt/Build/ArtBuilder.hpp"
#include "GlimArt/Images/ImageSource.hpp"
#include "GlimArt/Placeholders/ArtDirectoryWriter.hpp"
#include "GlimArt/Verify/ArtVerifier.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace glim::art {
namespace {

namespace fs = std::filesystem;
using Severity = ArtFinding::Severity;

// An ASSERT in a helper returns from the helper alone, and it needs a void return type. After a
// failed save the calling test still runs on, with the failure recorded.
void savePng(const std::string& path, int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

TEST(ArtVerifier, OneRowPerMessageInPassOrder) {
    testing::TemporaryDirectory art;
    // At 32×32 per frame, 100×64 gives 100 / 32 = 3 columns with 4 px left over and 64 / 32 = 2
    // rows. That is the 3×2 grid named in the messages for e-wide and everything that refers to
    // it.
    savePng(art.path("wide.png"), 100, 64, qRgb(0x7a, 0x4a, 0x2c));
    savePng(art.path("tiny.png"), 16, 16, qRgb(1, 2, 3));
    savePng(art.path("prop.png"), 30, 32, qRgb(1, 2, 3));
    art.write("text.png", "not an image");
    ArtManifest m;
    m.sheets["a-zero"] = {"x.png", 0, 32, {}, {}};
    m.sheets["b-missing"] = {"none.png", 16, 16, {}, {}};
    m.sheets["c-text"] = {"text.png", 16, 16, {}, {}};
    m.sheets["d-tiny"] = {"tiny.png", 32, 32, {}, {}};
    // Each hair entry takes a different path: #7a4a2c is the fill colour of wide.png and gives no
    // row, #00000 has five digits, #123456 is well formed but on no pixel, and "nope" is no colour
    // at all.
    m.sheets["e-wide"] = {
        "wide.png", 32, 32, {}, ArtHair{"#7a4a2c", {"#7a4a2c", "#00000", "#123456"}, "nope"}};
    // The frame fits tiny.png exactly, so the rows for this sheet come from its hair alone: the
    // base is missing from the list, and the listed colour is missing from the image.
    m.sheets["f-base"] = {"tiny.png", 16, 16, {}, ArtHair{"#111111", {"#222222"}, {}}};
    // The path enters sub, then climbs two levels, so it ends one level above the art directory
    // although it does not start with "..".
    m.sheets["g-outside"] = {"sub/../../wide.png", 16, 16, {}, {}};
    // One entry with four faults gives four rows: an undeclared sheet does not stop the checks of
    // the frames and of both speeds.
    m.animations["a"] = {"none", {}, 0.0, -1.5};
    // Cells are [column, row] from zero, so [2, 1] is the last cell of the 3×2 grid and [3, 0] is
    // one column too far. The frame number in the message also counts from zero. NaN compares
    // false with everything, so a test for `fps <= 0` alone would let it pass.
    m.animations["b"] = {"e-wide", {{2, 1}, {3, 0}}, std::numeric_limits<double>::quiet_NaN(), {}};
    // Expects no row of its own: d-tiny is smaller than one frame and already reported, so there
    // is no grid to hold [9, 9] against.
    m.animations["c"] = {"d-tiny", {{9, 9}}, {}, {}};
    m.tiles["t1"] = {"none", {0, 0}};
    // Row 2 is the first one outside, since the grid has rows 0 and 1.
    m.tiles["t2"] = {"e-wide", {0, 2}};
    m.props["p1"] = {"none.png", {32, 32}};
    m.props["p2"] = {"text.png", {32, 32}};
    m.props["p3"] = {"prop.png", {32, 32}};
    m.props["p4"] = {"/etc/prop.png", {32, 32}};
    // v1 has a bad hex digit and two empty lists, which gives two rows. v2 fills just one of the
    // lists, which is enough for it to give none.
    m.hairVendors["v1"] = {"#12345g", {}, {}};
    m.hairVendors["v2"] = {"#123456", {}, {"gemini"}};
    const std::string d = art.path();
    const std::vector<ArtFinding> expected = {
        {Severity::error, "sheet \"a-zero\" declares frame size 0×32 — both must be positive"},
        {Severity::error,
         "manifest references none.png (sheet \"b-missing\"), not found at " + d + "/none.png"},
        {Severity::error, "sheet \"c-text\" at " + d + "/text.png is not a readable image"},
        {Severity::error, "sheet \"d-tiny\" is 16×16 px — smaller than one 32×32 frame"},
        {Severity::error, "sheet \"e-wide\" hair colour \"#00000\" is not #rrggbb"},
        {Severity::error, "sheet \"e-wide\" hair colour \"nope\" is not #rrggbb"},
        {Severity::warning,
         "sheet \"e-wide\" declares hair colour #123456, which no pixel on it has — a rebuilt palette?"},
        {Severity::warning,
         "sheet \"e-wide\" is 100×64 px, not an exact multiple of its 32×32 frame — using the 3×2 grid that "
         "fits"},
        {Severity::error, "sheet \"f-base\" hair base #111111 is not among its hair colours"},
        {Severity::warning,
         "sheet \"f-base\" declares hair colour #222222, which no pixel on it has — a rebuilt palette?"},
        {Severity::error, "sheet \"g-outside\" path sub/../../wide.png leaves the art directory"},
        {Severity::error, "animation \"a\" references undeclared sheet \"none\""},
        {Severity::error, "animation \"a\" has no frames"},
        {Severity::error, "animation \"a\" fps must be positive (got 0.0)"},
        {Severity::error, "animation \"a\" fastFps must be positive (got -1.5)"},
        {Severity::error, "animation \"b\" fps must be positive (got nan)"},
        {Severity::error, "animation \"b\" frame 1 is [3, 0], outside sheet \"e-wide\"'s 3×2 grid"},
        {Severity::error, "tile \"t1\" references undeclared sheet \"none\""},
        {Severity::error, "tile \"t2\" cell [0, 2] is outside sheet \"e-wide\"'s 3×2 grid"},
        {Severity::error, "manifest references none.png (prop \"p1\"), not found at " + d + "/none.png"},
        {Severity::error, "prop \"p2\" at " + d + "/text.png is not a readable image"},
        {Severity::warning, "prop \"p3\" declares 32×32 px but prop.png is 30×32 px"},
        {Severity::error, "prop \"p4\" path /etc/prop.png leaves the art directory"},
        {Severity::error, "hair vendor \"v1\" colour \"#12345g\" is not #rrggbb"},
        {Severity::warning,
         "hair vendor \"v1\" lists no providers and no model prefixes — nothing can wear it"},
    };
    // Compares the vectors whole, so a changed order, severity, wording or extra row fails the
    // test.
    EXPECT_EQ(verifier::verifyManifest(m, d), expected);
    EXPECT_TRUE(verifier::verifyManifest(ArtManifest{}, d).empty());
    // A missing manifest file is reported as a single finding rather than thrown.
    EXPECT_EQ(
        verifier::verify(art.path("none.json"), d),
        (std::vector<ArtFinding>{{Severity::error, "art manifest not found at " + art.path("none.json")}}));
}

TEST(ArtDirectoryWriter, NeverReplacesAFileThatAppeared) {
    testing::TemporaryDirectory art;
    const ArtDirectoryWriter writer(art.path());
    art.write("taken.png", "mine");
    // The refusal shows in the returned outcome, so a caller can tell a kept file from a written
    // one.
    EXPECT_EQ(writer.write("taken.png", {'n', 'e', 'w'}), ArtDirectoryWriter::Outcome::keptExisting);
    std::ifstream in(art.path("taken.png"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
    // Exactly one entry may remain: a refused write must not leave a temporary file beside the
    // kept one.
    EXPECT_EQ(std::distance(fs::directory_iterator(art.path()), fs::directory_iterator()), 1);
}

// Palette shared by the builder tests. The error cases need it too, because their sources use
// `red` without declaring it.
const char* const fixture = R"(colour skin #ffceb2
colour hair #7a4a2c
colour hair-dark #5a3420
colour red #d0463c
colour blue #4c8fd9
)";

// The template part draws four 4×4 frames in two rows of two, so each variant image is 8×8, with b
// starting at x 4 and the second row at y 4. The spin part has 2×2 frames at scale 2 and two
// images of one row each, so each image is 2 × 2 × 2 = 8 wide and 4 high. Blank lines end a
// drawing.
const char* const sheetText = R"(key s skin
key H @hair
key h @hair-dark
key T @shirt
template 4x4
hair @hair @hair-dark unmapped red
variant red characters/red characters/red.png hair=hair hair-dark=hair-dark shirt=red
variant blue characters/blue characters/blue.png hair=hair hair-dark=hair-dark shirt=blue
frame a
HHHH
hssh
.TT.
.TT.

frame b = a shift 1 0
frame c = a mirror
frame d = a patch 1 1
__
..

row a b
row c d
clip idle fps 4 a b c d

key R red
key B blue
sheet spin spin.gif 2x2 scale 2
frame r
RB
BR

frame q = r mirror
row r q
image
row q r
clip spin fps 5 r q

prop office/block block.png
RRB
BBR
)";

TEST(ArtBuilder, BuildsTheSameBytesEveryTimeAndReadsGifFramesBack) {
    testing::TemporaryDirectory sources;
    sources.write("palette.txt", fixture);
    sources.write("people.art", sheetText);
    testing::TemporaryDirectory first;
    testing::TemporaryDirectory second;
    buildArtDirectory(sources.path(), first.path());
    buildArtDirectory(sources.path(), second.path());
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(first.path())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // The same relative path is looked up in the second build. A file missing there reads as
        // an empty string, so it differs from any non-empty one. Binary mode keeps the bytes free
        // of newline translation.
        const fs::path other = second.path() / fs::relative(entry.path(), first.path());
        std::ifstream a(entry.path(), std::ios::binary);
        std::ifstream b(other, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
                  std::string(std::istreambuf_iterator<char>(b), {}))
            << entry.path();
    }
    // The sheet text names four outputs: red.png, blue.png, spin.gif and block.png. The builder
    // adds one more.
    EXPECT_EQ(files, 5u);
    const ImageSource gif(first.path("spin.gif"));
    // Must be fatal, because the lines below dereference images 0 and 1.
    ASSERT_EQ(gif.imageCount(), 2);
    const QImage image0 = gif.image(0)->convertToFormat(QImage::Format_ARGB32);
    const QImage image1 = gif.image(1)->convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image0.size(), QSize(8, 4));
    // Each drawn pixel covers 2×2 here, so x 0 is the R and x 2 the B of the first line of r. The
    // second image starts with q, the mirror of r, so its first pixel is blue, and its last pixel
    // (7, 3) is the closing R of r.
    EXPECT_EQ(image0.pixel(0, 0), qRgb(0xd0, 0x46, 0x3c));
    EXPECT_EQ(image0.pixel(2, 0), qRgb(0x4c, 0x8f, 0xd9));
    EXPECT_EQ(image1.pixel(0, 0), qRgb(0x4c, 0x8f, 0xd9));
    EXPECT_EQ(image1.pixel(7, 3), qRgb(0xd0, 0x46, 0x3c));
    const QImage red(QString::fromStdString(first.path("characters/red.png")));
    EXPECT_EQ(red.size(), QSize(8, 8));
    EXPECT_EQ(red.pixel(1, 2), qRgb(0xd0, 0x46, 0x3c));  // a's shirt
    EXPECT_EQ(qAlpha(red.pixel(4, 4)), 255);             // c = a mirrored, top-left cell of row 1
    // Pixel (5, 6) minus the cell origin (4, 4) is (1, 2). In a that is shirt, and the second line
    // of the patch, placed at 1 1, makes it transparent.
    EXPECT_EQ(qAlpha(red.pixel(5, 6)), 0);               // d's patch cleared (1, 2)
    EXPECT_EQ(red.pixel(5, 1), qRgb(0x5a, 0x34, 0x20));  // b = a shifted right: (1, 1) of b is a's (0, 1)
}

TEST(ArtBuilder, BadSourcesNameFileAndLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"key R red\nsheet s s.png 2x2\nframe a\nRX\nRR\n", "bad.art:4: the character 'X' has no key"},
        {"key R red\nsheet s s.png 2x2\nframe a\nRRR\nRR\n", "bad.art:4: the row is 3 pixels wide, not 2"},
        {"key R red\nsheet s s.png 2x2\nframe a\nRR\n\n", "bad.art:3: the drawing has 1 rows, not 2"},
        {"key H @hair\nkey T @shirt\ntemplate 2x2\nhair @hair\nvariant v v v.png hair=red shirt=red\nframe "
         "a\nHH\nTT\n\nrow a\n",
         "bad.art:8: @shirt has the colour of the hair shade @hair, so recolouring would repaint it"},
        {"jump\n", "bad.art:1: unknown statement \"jump\""},
    };
    for (const auto& [text, message] : cases) {
        testing::TemporaryDirectory sources;
        sources.write("palette.txt", fixture);
        sources.write("bad.art", text);
        testing::TemporaryDirectory out;
        try {
            buildArtDirectory(sources.path(), out.path());
            // Reached when no error was thrown. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "built: " << text;
        } catch (const ArtSourceError& error) {
            EXPECT_EQ(error.description(), message);
        }
    }
}

}  // namespace
}  // namespace glim::art
