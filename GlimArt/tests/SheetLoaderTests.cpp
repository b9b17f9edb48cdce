/*
 * Drives SheetLoader over a small art directory of generated PNGs and checks which pixels it cuts,
 * how hair colours alter them, which errors it raises and how often it reads a file. gridSheet
 * gives each cell its own colour, so one sampled pixel tells which cell was cut. Loaders from
 * makeLoader read through a callback that counts into reads, which shows both caching and requests
 * that touched no file. GoogleTest builds a new fixture for each test, so files and counts do not
 * carry over. The pipe and thread checks at the end stand apart from the fixture.
 */
#include "GlimArt/Images/ImageSource.hpp"
#include "GlimArt/Manifest/ArtError.hpp"
#include "GlimArt/Sheets/SheetLoader.hpp"
#include "GlimTesting/HeldFifo.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <map>
#include <thread>

namespace glim::art {
namespace {

// The same colour as #7a4a2c in the fixture's hair palettes; if the two drift apart, the corner
// pixels are no longer recoloured.
const QRgb drawnHair = qRgb(0x7a, 0x4a, 0x2c);

// A 64 × 32 sheet of 16 × 16 frames, each cell its own colour, with one hair pixel at the top
// left of every cell.
QImage gridSheet() {
    QImage image(64, 32, QImage::Format_ARGB32);
    // Red steps with the column and green with the row, so cell (3, 1) is (130, 120, 50). No cell
    // colour equals the hair colour, whose blue is 44 rather than 50, so recolouring hair leaves
    // the rest of a cell alone.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    image.setPixel(column * 16 + x, row * 16 + y,
                                   x == 0 && y == 0 ? drawnHair : qRgb(40 * column + 10, 100 * row + 20, 50));
    return image;
}

// Repeats the formula in gridSheet for the pixels of a cell other than its top left one; the two
// must change together.
QRgb cellColour(int column, int row) {
    return qRgb(40 * column + 10, 100 * row + 20, 50);
}

ArtManifest fixtureManifest() {
    ArtManifest manifest;
    // The third hair value is the colour hair takes when none is asked for. The painted sheet has
    // the same palette without it, and the plain sheet has no palette.
    manifest.sheets["people"] = {"people.png", 16, 16, {}, ArtHair{"#7a4a2c", {"#7a4a2c"}, "#6b5a4e"}};
    manifest.sheets["painted"] = {"painted.png", 16, 16, {}, ArtHair{"#7a4a2c", {"#7a4a2c"}, {}}};
    manifest.sheets["plain"] = {"plain.png", 16, 16, {}, {}};
    // No file stands behind this sheet until a test writes one, whereas the text sheet has a file
    // that holds no image.
    manifest.sheets["gone"] = {"gone.png", 16, 16, {}, {}};
    manifest.sheets["text"] = {"text.png", 16, 16, {}, {}};
    manifest.animations["people/walk"] = {"people", {{0, 0}, {1, 0}, {0, 0}}, 8.0, {}};
    manifest.animations["people/idle"] = {"people", {{3, 1}}, {}, {}};
    manifest.animations["plain/walk"] = {"plain", {{0, 0}, {1, 1}}, {}, {}};
    manifest.animations["gone/walk"] = {"gone", {{0, 0}}, {}, {}};
    manifest.animations["gone/empty"] = {"gone", {}, {}, {}};
    manifest.tiles["floor/a"] = {"plain", {2, 1}};
    // The declared 16×16 differs from the 7×9 image the fixture writes, so a test can tell which
    // of the two gives the texture its size.
    manifest.props["office/lamp"] = {"props/lamp.png", {16, 16}};
    manifest.props["office/gone"] = {"props/gone.png", {16, 16}};
    manifest.hairVendors["sky"] = {"#5a8ad8", {"anthropic"}, {}};
    manifest.hairVendors["rose"] = {"#d85a8a", {"openai"}, {}};
    return manifest;
}

// The fixture's art directory and a loader over it that counts the files it reads.
class SheetLoaderTest : public ::testing::Test {
protected:
    SheetLoaderTest() {
        gridSheet().save(QString::fromStdString(directory.path("people.png")), "PNG");
        gridSheet().save(QString::fromStdString(directory.path("painted.png")), "PNG");
        gridSheet().save(QString::fromStdString(directory.path("plain.png")), "PNG");
        directory.write("text.png", "not an image");
        // QImage::save does not create directories, so this one must exist before the lamp is
        // written.
        std::filesystem::create_directories(directory.path("props"));
        QImage lamp(7, 9, QImage::Format_ARGB32);
        lamp.fill(qRgb(1, 2, 3));
        lamp.save(QString::fromStdString(directory.path("props/lamp.png")), "PNG");
    }

    // The loader's callback points at this fixture, so the loader must not be used after the test
    // ends. Counts are kept under the path the loader hands over, which is the joined path and not
    // the one in the manifest.
    SheetLoader makeLoader(ArtManifest manifest = fixtureManifest()) {
        return SheetLoader(std::move(manifest), directory.path(), [this](const std::string& path) {
            // Counted before the file is opened, so failed reads are included.
            ++reads[path];
            return ImageSource(path).image(0);
        });
    }

    static QRgb pixel(const sg::Texture& texture, int x, int y) {
        return texture.toImage().convertToFormat(QImage::Format_ARGB32).pixel(x, y);
    }

    testing::TemporaryDirectory directory;
    std::map<std::string, int> reads;
};

TEST_F(SheetLoaderTest, AClipAskedTwiceGivesTheSameTexturesFromOneRead) {
    SheetLoader loader = makeLoader();
    const auto first = loader.animationTextures("people/walk", "sky");
    const auto second = loader.animationTextures("people/walk", "sky");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first, second);
    // Frames 0 and 2 of this clip name the same cell, (0, 0), while frame 1 names (1, 0).
    EXPECT_EQ(first[0], first[2]);
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(first[0], loader.frameTexture("people", {0, 0}, "sky"));
    EXPECT_EQ(loader.sheetTexture("people", "sky"), loader.sheetTexture("people", "sky"));
    // Another hair colour, no hair colour and the plain image are served from the sheet already
    // read.
    loader.animationTextures("people/idle", "rose");
    loader.animationTextures("people/idle");
    loader.sheetImage("people");
    // Comparing the whole map also rules out a read of some other file.
    EXPECT_EQ(reads, (std::map<std::string, int>{{directory.path("people.png"), 1}}));
}

TEST_F(SheetLoaderTest, HairVariantsShareOrSeparateTextures) {
    SheetLoader loader = makeLoader();
    // Fixed on cell (1, 0), whose top left pixel is hair and whose other pixels are (50, 20, 50).
    const auto frame = [&](const std::string& sheet, const std::optional<std::string>& hair) {
        return loader.frameTexture(sheet, {1, 0}, hair);
    };
    // A sheet without a hair palette: every hair colour shares the texture as drawn.
    EXPECT_EQ(frame("plain", "sky"), frame("plain", "rose"));
    EXPECT_EQ(frame("plain", "sky"), frame("plain", std::nullopt));
    EXPECT_EQ(pixel(frame("plain", "sky"), 0, 0), drawnHair);

    // No hair colour: recoloured to `unmapped`, distinct from every named colour.
    const sg::Texture unmapped = frame("people", std::nullopt);
    EXPECT_EQ(pixel(unmapped, 0, 0), qRgb(0x6b, 0x5a, 0x4e));
    // This pixel is not hair and must keep its drawn colour.
    EXPECT_EQ(pixel(unmapped, 5, 5), cellColour(1, 0));
    EXPECT_NE(unmapped, frame("people", "sky"));
    EXPECT_NE(frame("people", "sky"), frame("people", "rose"));
    // The expected shade is looked up in the loader's own mapping, so this ties the texture to the
    // mapping without fixing the shade itself.
    EXPECT_EQ(pixel(frame("people", "sky"), 0, 0),
              0xFF000000u | loader.hairMapping("people", "sky").at(*hair::parseHex("#7a4a2c")).packed());

    // A name no vendor wears: the sheet as drawn, shared by every such name.
    EXPECT_EQ(pixel(frame("people", "stranger"), 0, 0), drawnHair);
    EXPECT_EQ(frame("people", "stranger"), frame("people", "nobody"));
    EXPECT_NE(frame("people", "stranger"), unmapped);

    // A palette without `unmapped` and no hair colour: as drawn.
    EXPECT_EQ(pixel(frame("painted", std::nullopt), 0, 0), drawnHair);

    // The recoloured and the unchanged variants above come from a single read.
    EXPECT_EQ(reads.at(directory.path("people.png")), 1);
}

TEST_F(SheetLoaderTest, FramesAreCutByUnitRectanglesFromTheBottomLeft) {
    SheetLoader loader = makeLoader();
    struct Case {
        GridCell cell;
        QRect pixels;
    };
    // On this 4×2 grid, (4, 0) and (0, 2) lie just past the right and bottom edges. They raise no
    // error: the rectangle follows the same rule, to x 64 or y 32, and the texture is still 16×16
    // but transparent. Rows count downward from the top of the image, so row 1 starts at y 16.
    const Case cases[] = {{{0, 0}, {0, 0, 16, 16}},   {{3, 0}, {48, 0, 16, 16}}, {{1, 1}, {16, 16, 16, 16}},
                          {{3, 1}, {48, 16, 16, 16}}, {{4, 0}, {64, 0, 16, 16}}, {{0, 2}, {0, 32, 16, 16}}};
    for (const Case& c : cases) {
        const sg::Texture texture = loader.frameTexture("plain", c.cell);
        EXPECT_EQ(texture.pixelRect(), c.pixels) << c.cell.column << "," << c.cell.row;
        EXPECT_EQ(texture.size(), (sg::Size{16, 16}));
        const bool inside = c.cell.column < 4 && c.cell.row < 2;
        const QRgb expected = inside
                                  ? cellColour(static_cast<int>(c.cell.column), static_cast<int>(c.cell.row))
                                  : qRgba(0, 0, 0, 0);
        // The sample is taken at (8, 8) to stay clear of the hair pixel in the corner.
        EXPECT_EQ(pixel(texture, 8, 8), expected) << c.cell.column << "," << c.cell.row;
    }
    EXPECT_EQ(loader.tileTexture("floor/a"), loader.frameTexture("plain", {2, 1}));
    // The fixture declares this tile as cell (2, 1), hence x 32 and y 16.
    EXPECT_EQ(loader.tileTexture("floor/a").pixelRect(), QRect(32, 16, 16, 16));
}

TEST_F(SheetLoaderTest, UnknownNamesFailWithTheirKindAndName) {
    SheetLoader loader = makeLoader();
    struct Case {
        std::function<void()> ask;
        ArtError expected;
        // Left empty where another case already checks the wording for the same kind of error.
        std::string text;
    };
    const Case cases[] = {
        {[&] { loader.sheetImage("nope"); }, ArtError::unknownSheet("nope"),
         "manifest declares no sheet named \"nope\""},
        {[&] { loader.sheetTexture("nope", "sky"); }, ArtError::unknownSheet("nope"), ""},
        {[&] {
             loader.frameTexture("nope", {0, 0});
         },
         ArtError::unknownSheet("nope"), ""},
        {[&] { loader.animationTextures("nope"); }, ArtError::unknownAnimation("nope"),
         "manifest declares no animation named \"nope\""},
        {[&] { loader.tileTexture("nope"); }, ArtError::unknownTile("nope"),
         "manifest declares no tile named \"nope\""},
        {[&] { loader.propTexture("nope"); }, ArtError::unknownProp("nope"),
         "manifest declares no prop named \"nope\""},
    };
    for (const Case& c : cases) {
        try {
            c.ask();
            // Reached only when the call threw nothing.
            ADD_FAILURE() << "no error for " << c.expected.description();
        } catch (const ArtError& error) {
            EXPECT_EQ(error, c.expected);
            if (!c.text.empty()) {
                EXPECT_EQ(error.description(), c.text);
            }
        }
    }
    // Names are looked up in the manifest before a file is opened, so a wrong name costs no read.
    EXPECT_TRUE(reads.empty());
}

TEST_F(SheetLoaderTest, UnreadableFilesFailEveryTimeAndAreNotRemembered) {
    SheetLoader loader = makeLoader();
    const std::string gone = directory.path("gone.png");
    // The second attempt must fail in the same way and read again, giving a count of 2; a
    // remembered failure would leave it at 1.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            loader.animationTextures("gone/walk", "sky");
            ADD_FAILURE() << "a missing sheet loaded";
        } catch (const ArtError& error) {
            EXPECT_EQ(error, ArtError::sheetUnreadable("gone", gone));
            EXPECT_EQ(error.description(), "sheet \"gone\" at " + gone + " is not a readable image");
        }
    }
    EXPECT_EQ(reads.at(gone), 2);
    // This file exists but does not decode, which raises an ArtError as a missing file does.
    EXPECT_THROW(loader.sheetTexture("text"), ArtError);
    try {
        loader.propTexture("office/gone");
        ADD_FAILURE() << "a missing prop loaded";
    } catch (const ArtError& error) {
        // Props share the error kind used for sheets, with the prop's name in place of the
        // sheet's.
        EXPECT_EQ(error, ArtError::sheetUnreadable("office/gone", directory.path("props/gone.png")));
    }

    // The same loader succeeds once the file appears, so an earlier failure does not call for a
    // new loader.
    gridSheet().save(QString::fromStdString(gone), "PNG");
    EXPECT_EQ(loader.animationTextures("gone/walk").size(), 1u);
}

TEST_F(SheetLoaderTest, AClipWithoutFramesNeverTouchesItsSheet) {
    SheetLoader loader = makeLoader();
    // The clip's sheet has no file, so an attempt to read it would show up both as an error and as
    // a count.
    EXPECT_TRUE(loader.animationTextures("gone/empty", "sky").empty());
    EXPECT_TRUE(reads.empty());
}

TEST_F(SheetLoaderTest, PropsKeepTheirOwnSizeAndAreReadOnce) {
    SheetLoader loader = makeLoader();
    const sg::Texture lamp = loader.propTexture("office/lamp");
    EXPECT_EQ(lamp.size(), (sg::Size{7, 9}));
    // (6, 8) is the last pixel of the 7×9 image.
    EXPECT_EQ(pixel(lamp, 6, 8), qRgb(1, 2, 3));
    EXPECT_EQ(loader.propTexture("office/lamp"), lamp);
    EXPECT_EQ(reads.at(directory.path("props/lamp.png")), 1);
}

// A path that climbs out of the art directory is refused like an absolute one, before anything is
// read; one whose ".." stays inside reads the file it names.
TEST_F(SheetLoaderTest, PathsThatLeaveTheArtDirectoryAreRefusedUnread) {
    testing::TemporaryDirectory outside;
    gridSheet().save(QString::fromStdString(outside.path("outside.png")), "PNG");
    std::filesystem::create_directories(directory.path("art/sub"));
    gridSheet().save(QString::fromStdString(directory.path("art/inside.png")), "PNG");
    const std::string art = directory.path("art");
    const std::string climbs =
        "../../" + std::filesystem::path(outside.path()).filename().string() + "/outside.png";
    // Where the path ends up decides: sub/../inside.png goes up a level but stays in the folder
    // and loads, while sub/../../people.png ends beside the folder and is refused although that
    // file exists. A path that resolves to the art folder itself is refused too.
    const struct {
        std::string path;
        bool loads;
    } cases[] = {
        {outside.path("outside.png"), false},
        {"../people.png", false},
        {"sub/../../people.png", false},
        {"sub/" + climbs, false},
        {"..", false},
        {"sub/..", false},
        {"sub/../inside.png", true},
        {"./sub/./../inside.png", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        // The cases share the fixture's map, so it is emptied for each one.
        reads.clear();
        ArtManifest manifest;
        // The sheet and the prop get the same path, so both kinds of lookup go through each case.
        manifest.sheets["s"] = {test.path, 16, 16, {}, {}};
        manifest.props["office/p"] = {test.path, {16, 16}};
        SheetLoader loader(std::move(manifest), art, [this](const std::string& path) {
            ++reads[path];
            return ImageSource(path).image(0);
        });
        if (test.loads) {
            EXPECT_EQ(loader.sheetImage("s").size(), QSize(64, 32));
            EXPECT_EQ(loader.propTexture("office/p").size(), (sg::Size{64, 32}));
            // Two reads, one for the sheet and one for the prop, as neither reuses the other's
            // image. The key shows that the reader receives the resolved path, without the dots.
            EXPECT_EQ(reads, (std::map<std::string, int>{{art + "/inside.png", 2}}));
            continue;
        }
        // The path as written, joined to the folder, as the message names it.
        const std::string written = art + "/" + test.path;
        try {
            loader.sheetImage("s");
            ADD_FAILURE() << "a sheet outside the art directory loaded";
        } catch (const ArtError& error) {
            // Unlike the path given to the reader, the one in the error keeps its dots. For an
            // absolute path the plain join leaves two slashes after the folder.
            EXPECT_EQ(error, ArtError::sheetUnreadable("s", written));
        }
        try {
            loader.propTexture("office/p");
            ADD_FAILURE() << "a prop outside the art directory loaded";
        } catch (const ArtError& error) {
            EXPECT_EQ(error, ArtError::sheetUnreadable("office/p", written));
        }
        EXPECT_TRUE(reads.empty());
    }
}

TEST_F(SheetLoaderTest, ReadsThroughQtByDefault) {
    // No reader is passed, so the loader uses its own, and no reads are counted. The slash added
    // to the folder must not affect the result.
    SheetLoader loader(fixtureManifest(), directory.path() + "/");
    EXPECT_EQ(loader.sheetImage("plain").size(), QSize(64, 32));
    EXPECT_EQ(pixel(loader.frameTexture("plain", {3, 1}), 1, 1), cellColour(3, 1));
}

// A named pipe held open by its writer where an image is read is no image, at once.
TEST(ImageSource, ANamedPipeReadsAsNoImage) {
    const glim::testing::TemporaryDirectory directory{"glim-image"};
    // Opening or reading a pipe can block until its writer acts, so ImageSource has to turn it
    // down without waiting for data.
    const glim::testing::HeldFifo pipe(directory.path("sheet.png"));
    const ImageSource source(pipe.path());
    EXPECT_EQ(source.headerSize(), std::nullopt);
    EXPECT_EQ(source.imageCount(), 0);
    EXPECT_EQ(source.image(0), std::nullopt);
}

// Asks a loader for something from a second thread while a GUI application runs.
void askFromAnotherThread() {
    // Set before the application is built, because Qt picks its platform plugin at that point;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps referring to argc and argv, so these locals are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "art";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    // The directory need not exist: the clip asked for below has no frames, so no file is read.
    SheetLoader loader(fixtureManifest(), "/nonexistent");
    // Joined at once, so the loader captured by reference outlives the thread.
    std::thread([&] {
        // An exception that leaves a thread's function ends the process. ArtError is caught so
        // that such an end cannot pass for the thread check.
        try {
            loader.animationTextures("gone/empty");
        } catch (const ArtError&) {
        }
    }).join();
}

TEST(SheetLoaderDeathTest, RefusesCallsFromAnotherThread) {
#ifdef NDEBUG
    // GTEST_SKIP returns from the test, so a build with NDEBUG does not reach the death check.
    GTEST_SKIP() << "the thread check is an assertion";
#endif
    // This style runs the test binary again for the child instead of carrying on from a fork, so
    // the child inherits no threads or Qt state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying process must print this word to stderr, so a crash that does not mention it fails
    // the test.
    EXPECT_DEATH(askFromAnotherThread(), "currentThread");
}

}  // namespace
}  // namespace glim::art
