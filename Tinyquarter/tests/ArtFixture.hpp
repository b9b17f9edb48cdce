/*
 * Builds a small art set on disk whose colours let a test tell from a pixel which drawing, cell or
 * image it came from. The ArtFixture constructor draws the files, fills the manifest alongside and
 * writes it out last. renderer() then gives an AgentIconRenderer that reads the set through
 * CountingFiles, whose counts show how often an image was asked for. The files lie in the
 * fixture's own directory, so the fixture should outlive its renderers.
 */
#pragma once

#include "GlimArt/Build/GifWriter.hpp"
#include "GlimArt/Manifest/ArtManifest.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

namespace glim::app::testing {

// Every pixel of a character frame says where it came from: red = 8 × x, green = 4 × y, and
// blue names the drawing, so a crop or a fallback shows in the bytes.
inline QRgb codedPixel(int x, int y, int drawing) {
    // Pixel (3, 10) of drawing 100 is (24, 40, 100). A channel keeps eight bits, so positions stay
    // distinct up to x = 31 and y = 63; the 16 × 32 frames here reach 120 and 124.
    return qRgb(8 * x, 4 * y, drawing);
}

inline QImage codedFrame(int width, int height, int drawing) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, codedPixel(x, y, drawing));
    return image;
}

inline QImage filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Counts the decodes the renderer asks for, by file and image.
class CountingFiles final : public ArtImageFiles {
public:
    int imageCount(const std::string& path) const override { return inner_.imageCount(path); }
    std::optional<QImage> image(const std::string& path, int index) const override {
        // Counted before the read, so a failed decode counts too. Image 2 of a file is kept under
        // its path followed by "#2".
        ++decodes[path + "#" + std::to_string(index)];
        return inner_.image(path, index);
    }
    // Mutable because image() is const and still has to count.
    mutable std::map<std::string, int> decodes;

private:
    ImageSourceFiles inner_;
};

// The three blue values are distinct, so blue alone tells a fallback drawing from the one asked
// for.
inline constexpr int adultBlue = 100;
// The one hair pixel of the adult drawing, at its bottom right.
inline const QRgb drawnHair = qRgb(0x7a, 0x4a, 0x2c);
inline constexpr int neutralBlue = 200;
inline constexpr int neutralChildBlue = 150;

// Status sprites are 16 × 32 with a colour of their own; working image i is grey 20 × i + 10.
inline QRgb statusColour(int cell) {
    return qRgb(200, 10 * cell + 5, 40);
}
inline QRgb workingColour(int image) {
    // Greys from 10 to 150 for the default eight images. The thirteenth, at 250, is the last that
    // fits a channel.
    return qRgb(20 * image + 10, 20 * image + 10, 20 * image + 10);
}
inline QRgb recoveryColour(int image) {
    return qRgb(10, 10, 20 * image + 15);
}

// An art set in a temporary directory: PNG sheets, GIF working and recovery files, a manifest.
class ArtFixture {
public:
    // recoveryHeight goes only into the manifest: the images are always 96 high, so another value
    // makes the manifest disagree with its file. Without the neutral child its PNG is still
    // written; just its manifest entries are left out.
    explicit ArtFixture(int workingImages = 8, int recoveryImages = 5, std::int64_t recoveryHeight = 96,
                        bool withNeutralChild = true) {
        glim::testing::qtApplication();
        // Neither QImage::save() nor std::ofstream creates folders, so these come first.
        std::filesystem::create_directories(directory.path("characters"));
        std::filesystem::create_directories(directory.path("status"));
        std::filesystem::create_directories(directory.path("tiles"));
        QImage claude = codedFrame(16, 32, adultBlue);
        // Replaces the coded pixel (120, 124, 100) by the hair colour, the same #7a4a2c that the
        // manifest entry below lists.
        claude.setPixel(15, 31, drawnHair);
        save(claude, "characters/claude.png");
        save(codedFrame(16, 32, neutralBlue), "characters/neutral.png");
        save(codedFrame(16, 32, neutralChildBlue), "characters/neutral-child.png");
        manifest.sheets["characters/claude"] = {
            "characters/claude.png", 16, 32, {}, art::ArtHair{"#7a4a2c", {"#7a4a2c"}, {}}};
        manifest.hairVendors["sky"] = {"#5a8ad8", {"anthropic"}, {}};
        manifest.sheets["characters/neutral"] = {"characters/neutral.png", 16, 32, {}, {}};
        manifest.animations["claude/idle/south"] = {"characters/claude", {{0, 0}}, {}, {}};
        manifest.animations["neutral/idle/south"] = {"characters/neutral", {{0, 0}}, {}, {}};
        if (withNeutralChild) {
            manifest.sheets["characters/neutral-child"] = {"characters/neutral-child.png", 16, 32, {}, {}};
            manifest.animations["neutral-child/idle/south"] = {"characters/neutral-child", {{0, 0}}, {}, {}};
        }

        // Four landing frames whose second has a drawn middle column; the "gap" variant's second
        // frame is clear there; the "short" variant has three frames.
        QImage landing(64, 32, QImage::Format_ARGB32);
        landing.fill(Qt::transparent);
        for (int frame = 0; frame < 4; ++frame) landing.setPixel(frame * 16 + 8, 20, qRgb(1, 2, 3));
        save(landing, "characters/landing.png");
        QImage gap = landing;
        // Frame 1 spans x 16 to 31. Its one pixel moves from column 8 to column 3, so the frame is
        // clear in the middle without being empty.
        gap.setPixel(16 + 8, 20, qRgba(0, 0, 0, 0));
        gap.setPixel(16 + 3, 20, qRgb(1, 2, 3));
        save(gap, "characters/gap.png");
        manifest.sheets["characters/landing"] = {"characters/landing.png", 16, 32, {}, {}};
        manifest.sheets["characters/gap"] = {"characters/gap.png", 16, 32, {}, {}};
        manifest.animations["claude/landing/south"] = {
            "characters/landing", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {}, {}};
        manifest.animations["gap/landing/south"] = {
            "characters/gap", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {}, {}};
        manifest.animations["short/landing/south"] = {"characters/landing", {{0, 0}, {1, 0}, {2, 0}}, {}, {}};

        const std::vector<std::string> statuses = {"needs-approval", "needs-input", "errored",
                                                   "quiet",          "sleeping",    "unwatched"};
        QImage sprites(16 * static_cast<int>(statuses.size()), 32, QImage::Format_ARGB32);
        // A status's position in the list is its column in the sheet, so "needs-approval" is cell
        // 0 and "unwatched" cell 5.
        for (std::size_t cell = 0; cell < statuses.size(); ++cell) {
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 16; ++x)
                    sprites.setPixel(static_cast<int>(cell) * 16 + x, y,
                                     statusColour(static_cast<int>(cell)));
            manifest.animations["status/" + statuses[cell]] = {
                "status/sprites", {{static_cast<std::int64_t>(cell), 0}}, {}, {}};
        }
        // Gives sleeping a loop of two, its own cell 4 and then cell 5. This has to follow the
        // loop above, which assigns the whole animation.
        manifest.animations["status/sleeping"].frames.push_back({5, 0});
        save(sprites, "status/sprites.png");
        manifest.sheets["status/sprites"] = {"status/sprites.png", 16, 32, {}, {}};

        std::vector<QImage> working;
        for (int image = 0; image < workingImages; ++image)
            working.push_back(filled(16, 32, workingColour(image)));
        writeGif(working, "status/working.gif");
        manifest.sheets["status/working"] = {"status/working.gif", 16, 32, {}, {}};
        // The manifest names a single frame however many images the GIF holds, so their number can
        // be learnt from the file alone. The recovery entry does the same.
        manifest.animations["status/working"] = {"status/working", {{0, 0}}, {}, {}};

        std::vector<QImage> recovery;
        for (int image = 0; image < recoveryImages; ++image)
            recovery.push_back(filled(48, 96, recoveryColour(image)));
        writeGif(recovery, "status/recovery.gif");
        manifest.sheets["status/recovery"] = {"status/recovery.gif", 48, recoveryHeight, {}, {}};
        manifest.animations["status/recovery"] = {"status/recovery", {{0, 0}}, {}, {}};

        QImage tiles(32, 16, QImage::Format_ARGB32);
        tiles.fill(qRgb(90, 80, 70));
        for (int y = 0; y < 16; ++y)
            for (int x = 16; x < 32; ++x) tiles.setPixel(x, y, qRgb(70, 90, 80));
        save(tiles, "tiles/office.png");
        manifest.sheets["tiles/office"] = {"tiles/office.png", 16, 16, {}, {}};
        manifest.tiles["floor/a"] = {"tiles/office", {0, 0}};
        manifest.tiles["floor/b"] = {"tiles/office", {1, 0}};
        // Column 5 would begin at x = 80 in a sheet 32 wide, so this tile has an entry but no
        // pixels.
        manifest.tiles["floor/outside"] = {"tiles/office", {5, 0}};

        // Written once the manifest is complete; the temporary stream closes at the end of the
        // statement. Later changes to the manifest field do not reach this file.
        std::ofstream(directory.path("art-manifest.json")) << art::toJson(manifest).dump();
    }

    std::unique_ptr<AgentIconRenderer> renderer() {
        // A new counter for each renderer, so counts start at zero and files refers to the latest
        // one.
        files = std::make_shared<CountingFiles>();
        return std::make_unique<AgentIconRenderer>(
            OfficeArtLocation(directory.path("art-manifest.json"), directory.path()), files);
    }

    glim::testing::TemporaryDirectory directory{"glim-widgets"};
    art::ArtManifest manifest;
    std::shared_ptr<CountingFiles> files;

private:
    void save(const QImage& image, const std::string& name) {
        // PNG is lossless, so the coded pixels are read back exactly.
        image.save(QString::fromStdString(directory.path(name)), "PNG");
    }
    void writeGif(const std::vector<QImage>& images, const std::string& name) {
        const std::vector<char> bytes = art::encodeGif(images, 10);
        std::ofstream(directory.path(name), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

// An image's pixel as straight ARGB.
inline QRgb pixelAt(const QImage& image, int x, int y) {
    // The position has to lie inside the image; QImage::pixel() defines no result outside it.
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

}  // namespace glim::app::testing
