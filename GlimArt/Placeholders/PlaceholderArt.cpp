/*
 * Draws simple pictures for manifest entries and writes those whose files are absent. The
 * manifest's cells decide how large a sheet must be, and whether any clip uses it decides between
 * figures and framed cells. Drawing signals an impossible size with a null image, which the
 * writing step turns into the same ArtError as a refused path. Drawing is passed in as a callback,
 * so files that already exist cost no pixels.
 */
#include "GlimArt/Placeholders/PlaceholderArt.hpp"

#include "GlimArt/Hair/HairRecolour.hpp"
#include "GlimArt/Images/PngBytes.hpp"
#include "GlimArt/Manifest/ArtError.hpp"
#include "GlimArt/Manifest/ArtPath.hpp"
#include "GlimArt/Placeholders/ArtDirectoryWriter.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace glim::art::placeholders {

// A 16 by 16 figure, one string per row from the top: 'c' is painted in the base colour, 'd'
// darker, 'l' lighter, and anything else stays transparent. drawFigure indexes 16 characters in
// every row, so rows must not be shorter.
const std::array<const char*, 16> figure = {
    "......dddd......", ".....dccccd.....", "....dccccccd....", "....dclcclcd....",
    "....dccccccd....", "....dcdccdcd....", "....dccddccd....", ".....dccccd.....",
    "......dccd......", ".....dddddd.....", "....dclccccd....", "....dccccccd....",
    "....dccccccd....", "....dccccccd....", ".....dc..cd.....", ".....dd..dd.....",
};

namespace {

const HairRgb defaultColour{126 / 255.0, 138 / 255.0, 160 / 255.0};

HairRgb scaled(const HairRgb& colour, double factor) {
    // Lightening can pass full intensity, so each channel is capped: 200/255 times 1.35 would be
    // 270/255 and becomes 1.
    return {std::min(colour.red * factor, 1.0), std::min(colour.green * factor, 1.0),
            std::min(colour.blue * factor, 1.0)};
}

QRgb opaque(const HairRgb& colour) {
    const std::uint32_t packed = colour.packed();
    return qRgba(static_cast<int>(packed >> 16), static_cast<int>((packed >> 8) & 0xFF),
                 static_cast<int>(packed & 0xFF), 255);
}

void fill(QImage& image, std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
          const HairRgb& colour) {
    const QRgb pixel = opaque(colour);
    // The rectangle is clipped to the image because setPixel needs valid coordinates. drawFigure
    // relies on this: in a frame narrower than 16 its first column can be negative.
    for (std::int64_t row = std::max<std::int64_t>(y, 0);
         row < std::min<std::int64_t>(y + height, image.height()); ++row) {
        for (std::int64_t column = std::max<std::int64_t>(x, 0);
             column < std::min<std::int64_t>(x + width, image.width()); ++column)
            image.setPixel(static_cast<int>(column), static_cast<int>(row), pixel);
    }
}

void frame(QImage& image, std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
           const HairRgb& colour) {
    fill(image, x, y, width, 1, colour);
    fill(image, x, y + height - 1, width, 1, colour);
    fill(image, x, y, 1, height, colour);
    fill(image, x + width - 1, y, 1, height, colour);
}

void drawFigure(QImage& image, std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                const HairRgb& colour) {
    const std::int64_t smaller = std::min(width, height);
    // One figure pixel becomes a p by p block, with p the largest whole scale that fits the
    // smaller side. A 48 by 64 frame gives p = 3, x0 = x and y0 = y + 16, so the figure is centred
    // across and stands on the frame's bottom edge.
    const std::int64_t p = smaller < 16 ? 1 : smaller / 16;
    // Floor rounds towards the left for negative margins too: width 9 gives -3.5 and so -4, where
    // integer division would give -3.
    const auto x0 = x + static_cast<std::int64_t>(std::floor(static_cast<double>(width - 16 * p) / 2));
    const std::int64_t y0 = y + height - 16 * p;
    for (std::size_t i = 0; i < figure.size(); ++i) {
        for (std::int64_t n = 0; n < 16; ++n) {
            const char c = figure[i][n];
            if (c != 'c' && c != 'd' && c != 'l') continue;
            const HairRgb shade = c == 'c' ? colour : scaled(colour, c == 'd' ? 0.55 : 1.35);
            fill(image, x0 + p * n, y0 + p * static_cast<std::int64_t>(i), p, p, shade);
        }
    }
}

QImage canvas(std::int64_t width, std::int64_t height) {
    // Callers have already limited both sides to 4096, so the casts lose nothing. A new QImage has
    // undefined contents, hence the transparent fill.
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

PlaceholderWrite writeOne(const ArtDirectoryWriter& writer, const std::string& directory,
                          const std::string& name, const std::string& relativePath,
                          const std::function<QImage()>& draw) {
    // Built up front because two failures share it: a null drawing and a refused path. It shows
    // the path as the manifest wrote it, since a refused one has no folded form.
    const ArtError refused = ArtError::sheetUnreadable(name, artPath(directory, relativePath));
    try {
        // This early test only saves drawing. A file that appears after it is caught by the
        // writer, which then also reports keptExisting.
        if (writer.exists(relativePath)) return {name, relativePath, PlaceholderWrite::KeptExisting{}};
        const QImage image = draw();
        if (image.isNull()) throw refused;
        if (writer.write(relativePath, pngBytes(image)) == ArtDirectoryWriter::Outcome::keptExisting)
            return {name, relativePath, PlaceholderWrite::KeptExisting{}};
        return {name, relativePath, PlaceholderWrite::Wrote{image.width(), image.height()}};
    } catch (const ArtDirectoryWriter::PathRefused&) {
        throw refused;
    }
}

}  // namespace

// Finds the smallest grid holding every cell that clips and tiles take from the sheet. Indexes
// start at 0, so cells [0, 0] and [3, 1] give 4 columns and 2 rows. An unused sheet still gets one
// cell.
std::pair<std::int64_t, std::int64_t> gridExtent(const ArtManifest& manifest, const std::string& sheet) {
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    const auto include = [&](const GridCell& cell) {
        columns = std::max(columns, cell.column + 1);
        rows = std::max(rows, cell.row + 1);
    };
    for (const auto& [name, animation] : manifest.animations) {
        if (animation.sheet != sheet) continue;
        for (const GridCell& cell : animation.frames) include(cell);
    }
    for (const auto& [name, tile] : manifest.tiles) {
        if (tile.sheet == sheet) include(tile.cell);
    }
    return {std::max<std::int64_t>(columns, 1), std::max<std::int64_t>(rows, 1)};
}

QImage sheetPlaceholder(const ArtManifest& manifest, const std::string& sheet) {
    // at() throws std::out_of_range for an undeclared sheet; write passes only names taken from
    // this same map.
    const ArtSheet& entry = manifest.sheets.at(sheet);
    const auto [columns, rows] = gridExtent(manifest, sheet);
    const std::int64_t fw = entry.frameWidth;
    const std::int64_t fh = entry.frameHeight;
    // Dividing the limit avoids overflow in columns * fw, and testing for sizes below 1 first
    // avoids division by zero. With fw = 64, 64 columns fit exactly and 65 are refused.
    if (fw < 1 || fh < 1 || columns > maximumCanvasSide / fw || rows > maximumCanvasSide / fh) return {};
    QImage image = canvas(columns * fw, rows * fh);
    // A colour that does not parse falls back to the default, just like an absent one.
    const HairRgb cellColour = entry.placeholderColour
                                   ? hair::parseHex(*entry.placeholderColour).value_or(defaultColour)
                                   : defaultColour;
    // One clip is enough: a sheet shared by clips and tiles gets figures throughout.
    const bool clipSheet = std::any_of(manifest.animations.begin(), manifest.animations.end(),
                                       [&](const auto& pair) { return pair.second.sheet == sheet; });
    for (std::int64_t j = 0; j < rows; ++j) {
        for (std::int64_t k = 0; k < columns; ++k) {
            // Neighbouring cells alternate so that their borders show. The tile frame darkens the
            // cell's own shade, so on odd cells it is 0.85 * 0.6 = 0.51 of the base colour.
            const HairRgb colour = (j + k) % 2 == 0 ? cellColour : scaled(cellColour, 0.85);
            if (clipSheet) {
                drawFigure(image, k * fw, j * fh, fw, fh, colour);
            } else {
                fill(image, k * fw, j * fh, fw, fh, colour);
                frame(image, k * fw, j * fh, fw, fh, scaled(colour, 0.6));
            }
        }
    }
    return image;
}

QImage propPlaceholder(const PixelSize& size) {
    if (size.width < 1 || size.height < 1 || size.width > maximumCanvasSide ||
        size.height > maximumCanvasSide)
        return {};
    QImage image = canvas(size.width, size.height);
    fill(image, 0, 0, size.width, size.height, defaultColour);
    frame(image, 0, 0, size.width, size.height, scaled(defaultColour, 0.6));
    return image;
}

// The first failure ends the run by exception, leaving earlier files in place; a later run reports
// those as kept. If two entries name the same path, the first one writes it and the second is
// reported as kept.
std::vector<PlaceholderWrite> write(const ArtManifest& manifest, const std::string& artDirectory) {
    const ArtDirectoryWriter writer(artDirectory);
    std::vector<PlaceholderWrite> results;
    for (const auto& [name, sheet] : manifest.sheets) {
        results.push_back(writeOne(writer, artDirectory, name, sheet.path,
                                   [&, sheetName = name] { return sheetPlaceholder(manifest, sheetName); }));
    }
    for (const auto& [name, prop] : manifest.props) {
        results.push_back(
            writeOne(writer, artDirectory, name, prop.path, [&] { return propPlaceholder(prop.size); }));
    }
    return results;
}

}  // namespace glim::art::placeholders
