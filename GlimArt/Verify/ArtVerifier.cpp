/*
 * Walks a manifest once and gathers everything wrong with it as a list of findings instead of
 * throwing. Sheets are measured first, and each one that can be cut into frames leaves its grid in
 * a shared map. Animations and tiles then look their sheet up there to see whether their cells lie
 * inside it. A sheet without a grid has already been reported, so cells on it are not judged a
 * second time. Props and hair vendors depend on none of this.
 */
#include "GlimArt/Verify/ArtVerifier.hpp"

#include "GlimArt/Hair/HairRecolour.hpp"
#include "GlimArt/Images/ImageSource.hpp"
#include "GlimArt/Manifest/ArtError.hpp"
#include "GlimArt/Manifest/ArtManifestLoader.hpp"
#include "GlimArt/Manifest/ArtPath.hpp"
#include "GlimSystem/Files/Exists.hpp"
#include "GlimSystem/Text/DecimalText.hpp"

#include <sys/stat.h>

#include <map>

#include <fmt/format.h>

namespace glim::art::verifier {
namespace {

using Severity = ArtFinding::Severity;

struct Grid {
    std::int64_t columns = 0;
    std::int64_t rows = 0;
};

// Holds the state of one run. The manifest and the directory are kept by reference, so both must
// outlive the object; the call in verifyManifest satisfies this because the pass ends within that
// one expression.
class Pass {
public:
    Pass(const ArtManifest& manifest, const std::string& artDirectory)
        : manifest_(manifest), directory_(artDirectory) {}

    std::vector<ArtFinding> run() {
        // Sheets must come first, because this loop fills the grids that the animation and tile
        // checks read. Run later, it would leave those checks with an empty map and cells outside
        // a sheet would go unreported.
        for (const auto& [name, sheet] : manifest_.sheets) checkSheet(name, sheet);
        for (const auto& [name, animation] : manifest_.animations) checkAnimation(name, animation);
        for (const auto& [name, tile] : manifest_.tiles) checkTile(name, tile);
        for (const auto& [name, prop] : manifest_.props) checkProp(name, prop);
        for (const auto& [name, vendor] : manifest_.hairVendors) checkVendor(name, vendor);
        // Moves the list out of the member, so a pass is meant to run once.
        return std::move(findings_);
    }

private:
    void add(Severity severity, std::string message) { findings_.push_back({severity, std::move(message)}); }

    void checkSheet(const std::string& name, const ArtSheet& sheet) {
        const std::int64_t W = sheet.frameWidth;
        const std::int64_t H = sheet.frameHeight;
        // Returning here also protects the divisions by W and H further down from a zero frame
        // size.
        if (W < 1 || H < 1) {
            add(Severity::error,
                fmt::format("sheet \"{}\" declares frame size {}×{} — both must be positive", name, W, H));
            return;
        }
        // The path is resolved against the art directory before the disk is asked about it, so a
        // path that leads outside yields this error and its target is not opened.
        const std::optional<std::string> contained = containedArtPath(directory_, sheet.path);
        if (!contained) {
            add(Severity::error,
                fmt::format("sheet \"{}\" path {} leaves the art directory", name, sheet.path));
            return;
        }
        const std::string& filepath = *contained;
        if (!sys::existsThroughLinks(filepath)) {
            add(Severity::error, fmt::format("manifest references {} (sheet \"{}\"), not found at {}",
                                             sheet.path, name, filepath));
            return;
        }
        const ImageSource source(filepath);
        // The dimensions are enough for the grid; the pixels are decoded only for sheets with hair
        // colours.
        const auto size = source.headerSize();
        if (!size) {
            add(Severity::error, fmt::format("sheet \"{}\" at {} is not a readable image", name, filepath));
            return;
        }
        const std::int64_t w = size->width();
        const std::int64_t h = size->height();
        // Whole frames only, as the division drops the remainder. A 70×32 px sheet with 16×32
        // frames gives a 4×1 grid, and since 4 × 16 = 64 is not 70, it also earns the warning
        // below.
        const Grid grid{w / W, h / H};
        if (grid.columns == 0 || grid.rows == 0) {
            add(Severity::error,
                fmt::format("sheet \"{}\" is {}×{} px — smaller than one {}×{} frame", name, w, h, W, H));
            return;
        }
        // Hair problems do not end the check: the grid is still recorded, so cells on this sheet
        // are judged as well.
        if (sheet.hair) checkHair(name, *sheet.hair, source);
        if (w != grid.columns * W || h != grid.rows * H)
            add(Severity::warning, fmt::format("sheet \"{}\" is {}×{} px, not an exact multiple of its {}×{} "
                                               "frame — using the {}×{} grid "
                                               "that fits",
                                               name, w, h, W, H, grid.columns, grid.rows));
        // Reached only with at least one column and one row. A leftover strip is just a warning,
        // so such a sheet still gets its grid.
        grids_[name] = grid;
    }

    // Checks the texts first and the pixels second. Text problems are reported even when the image
    // cannot be decoded.
    void checkHair(const std::string& name, const ArtHair& hair, const ImageSource& source) {
        std::vector<std::string> texts{hair.base};
        texts.insert(texts.end(), hair.colours.begin(), hair.colours.end());
        if (hair.unmapped) texts.push_back(*hair.unmapped);
        // The base is normally listed among the colours too, so a malformed base that appears in
        // both places is reported twice.
        for (const std::string& text : texts) {
            if (!hair::parseHex(text))
                add(Severity::error,
                    fmt::format("sheet \"{}\" hair colour \"{}\" is not #rrggbb", name, text));
        }
        // Compares parsed colours rather than texts, so \"#7A4A2C\" matches \"7a4a2c\". A base
        // that does not parse was reported above and is skipped here.
        if (const auto base = hair::parseHex(hair.base)) {
            const bool listed =
                std::any_of(hair.colours.begin(), hair.colours.end(),
                            [&](const std::string& text) { return hair::parseHex(text) == base; });
            if (!listed)
                add(Severity::error,
                    fmt::format("sheet \"{}\" hair base {} is not among its hair colours", name, hair.base));
        }
        // Without decoded pixels there is nothing to compare the palette with, so the check ends
        // without a further finding.
        const auto image = source.image(0);
        if (!image) return;
        const auto pixels = hair::rgbaPixels(*image);
        if (!pixels) return;
        const auto opaque = hair::opaqueColours(pixels->bytes);
        // Only the listed colours are looked up. The unmapped colour is one to paint with, so it
        // need not occur on the sheet.
        for (const std::string& text : hair.colours) {
            const auto colour = hair::parseHex(text);
            // A text that does not parse already has its error; testing it first also keeps the
            // empty optional from being read.
            if (colour && !opaque.contains(colour->packed()))
                add(Severity::warning,
                    fmt::format(
                        "sheet \"{}\" declares hair colour {}, which no pixel on it has — a rebuilt palette?",
                        name, text));
        }
    }

    // The checks are independent, so one animation can collect several findings.
    void checkAnimation(const std::string& name, const ArtAnimation& animation) {
        if (!manifest_.sheets.contains(animation.sheet))
            add(Severity::error,
                fmt::format("animation \"{}\" references undeclared sheet \"{}\"", name, animation.sheet));
        if (animation.frames.empty())
            add(Severity::error, fmt::format("animation \"{}\" has no frames", name));
        // Written as a negated comparison so that NaN, which the JSON5 reader accepts, is refused
        // too; fps <= 0 would let it through. An absent rate is fine.
        if (animation.fps && !(*animation.fps > 0))
            add(Severity::error, fmt::format("animation \"{}\" fps must be positive (got {})", name,
                                             sys::decimalText(*animation.fps)));
        if (animation.fastFps && !(*animation.fastFps > 0))
            add(Severity::error, fmt::format("animation \"{}\" fastFps must be positive (got {})", name,
                                             sys::decimalText(*animation.fastFps)));
        // No grid means the sheet is undeclared, reported just above, or was rejected by
        // checkSheet.
        const auto grid = grids_.find(animation.sheet);
        if (grid == grids_.end()) return;
        for (std::size_t index = 0; index < animation.frames.size(); ++index) {
            const GridCell& cell = animation.frames[index];
            // Cells count from zero: on a 4×1 grid column 3 is the last one and column 4 is
            // outside. Negative cells are refused when a manifest is loaded.
            if (cell.column >= grid->second.columns || cell.row >= grid->second.rows)
                add(Severity::error,
                    fmt::format("animation \"{}\" frame {} is [{}, {}], outside sheet \"{}\"'s {}×{} grid",
                                name, index, cell.column, cell.row, animation.sheet, grid->second.columns,
                                grid->second.rows));
        }
    }

    void checkTile(const std::string& name, const ArtTile& tile) {
        if (!manifest_.sheets.contains(tile.sheet))
            add(Severity::error,
                fmt::format("tile \"{}\" references undeclared sheet \"{}\"", name, tile.sheet));
        // An undeclared sheet has no grid either, so it gives one finding and not two.
        const auto grid = grids_.find(tile.sheet);
        if (grid != grids_.end() &&
            (tile.cell.column >= grid->second.columns || tile.cell.row >= grid->second.rows))
            add(Severity::error, fmt::format("tile \"{}\" cell [{}, {}] is outside sheet \"{}\"'s {}×{} grid",
                                             name, tile.cell.column, tile.cell.row, tile.sheet,
                                             grid->second.columns, grid->second.rows));
    }

    // Follows the same order as a sheet: contained, present, readable, then measured. A prop is a
    // single picture, so its size is compared as a whole and no grid is involved.
    void checkProp(const std::string& name, const ArtProp& prop) {
        const std::optional<std::string> contained = containedArtPath(directory_, prop.path);
        if (!contained) {
            add(Severity::error,
                fmt::format("prop \"{}\" path {} leaves the art directory", name, prop.path));
            return;
        }
        const std::string& filepath = *contained;
        if (!sys::existsThroughLinks(filepath)) {
            add(Severity::error, fmt::format("manifest references {} (prop \"{}\"), not found at {}",
                                             prop.path, name, filepath));
            return;
        }
        const auto size = ImageSource(filepath).headerSize();
        if (!size) {
            add(Severity::error, fmt::format("prop \"{}\" at {} is not a readable image", name, filepath));
            return;
        }
        // A different size is only a warning, since the picture exists and can be read.
        if (size->width() != prop.size.width || size->height() != prop.size.height)
            add(Severity::warning,
                fmt::format("prop \"{}\" declares {}×{} px but {} is {}×{} px", name, prop.size.width,
                            prop.size.height, prop.path, size->width(), size->height()));
    }

    void checkVendor(const std::string& name, const ArtHairVendor& vendor) {
        if (!hair::parseHex(vendor.colour))
            add(Severity::error,
                fmt::format("hair vendor \"{}\" colour \"{}\" is not #rrggbb", name, vendor.colour));
        // One of the two lists is enough; the warning needs both to be empty.
        if (vendor.providers.empty() && vendor.models.empty())
            add(Severity::warning,
                fmt::format(
                    "hair vendor \"{}\" lists no providers and no model prefixes — nothing can wear it",
                    name));
    }

    const ArtManifest& manifest_;
    const std::string& directory_;
    // Keyed by sheet name. Holds only sheets that passed every step of checkSheet up to the grid,
    // with both counts at least 1.
    std::map<std::string, Grid> grids_;
    std::vector<ArtFinding> findings_;
};

}  // namespace

std::vector<ArtFinding> verifyManifest(const ArtManifest& manifest, const std::string& artDirectory) {
    return Pass(manifest, artDirectory).run();
}

std::vector<ArtFinding> verify(const std::string& manifestPath, const std::string& artDirectory) {
    try {
        // The loaded manifest is a temporary that lives until verifyManifest returns, which is as
        // long as the pass refers to it.
        return verifyManifest(ArtManifestLoader::load(manifestPath), artDirectory);
    } catch (const ArtError& error) {
        // Only ArtError becomes a finding; an exception of another type passes on to the caller.
        return {{Severity::error, error.description()}};
    }
}

}  // namespace glim::art::verifier
