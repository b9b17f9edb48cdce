/*
 * Turns parsed art sources into image bytes and a manifest, and can write both to a directory.
 * buildArt() makes a Binding for each sheet, variant or prop, which turns colour references into
 * palette values while buildSheet() and render() paint. Everything gathers in one BuiltArt in
 * memory, so a source error surfaces before buildArtDirectory() writes its first file. Problems
 * are thrown as ArtSourceError with the place in the sources they belong to.
 */
#include "GlimArt/Build/ArtBuilder.hpp"

#include "GlimArt/Build/GifWriter.hpp"
#include "GlimArt/Hair/HairRecolour.hpp"
#include "GlimArt/Images/PngBytes.hpp"
#include "GlimArt/Verify/ArtVerifier.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

#include <cmath>
#include <filesystem>
#include <set>

#include <QImage>

#include <fmt/format.h>

namespace glim::art {
namespace {

// The palette together with the roles of one variant. It holds a reference and a pointer, so the
// sources must outlive it; roles is null for plain sheets, props and vendors, where any "@"
// reference is an error.
struct Binding {
    const ArtSources& sources;
    const std::map<std::string, std::string>* roles;

    // Takes at most two steps: with the role skin=peach, "@skin" becomes "peach", which the
    // palette turns into a number. The role's value is looked up in the palette directly, so a
    // role cannot name another role.
    std::uint32_t resolve(const std::string& reference, const SourcePlace& place) const {
        std::string name = reference;
        if (reference.starts_with("@")) {
            // The empty iterator merely gives both branches one type; the test for null roles
            // comes first, so it is not compared.
            const auto role = roles ? roles->find(reference.substr(1)) : decltype(roles->end()){};
            if (!roles || role == roles->end())
                throw ArtSourceError(place.file, place.line, "the role " + reference + " has no colour here");
            name = role->second;
        }
        const auto colour = sources.palette.find(name);
        if (colour == sources.palette.end())
            throw ArtSourceError(place.file, place.line, "the palette has no colour " + name);
        return colour->second;
    }

    // A literal "#rrggbb" passes through as written. Other references are resolved and padded to
    // six digits, so 0x00ff10 gives "#00ff10" and not "#ff10".
    std::string hex(const std::string& reference, const SourcePlace& place) const {
        if (reference.starts_with("#")) return reference;
        return fmt::format("#{:06x}", resolve(reference, place));
    }
};

QImage render(const Drawing& drawing, const Binding& binding, const SourcePlace& place, int scale) {
    QImage image(drawing.width * scale, drawing.height * scale, QImage::Format_ARGB32);
    // A new QImage has undefined contents, and empty references are skipped below, so the fill is
    // what makes those pixels transparent.
    image.fill(Qt::transparent);
    for (int y = 0; y < drawing.height; ++y) {
        for (int x = 0; x < drawing.width; ++x) {
            const std::string& reference = drawing.at(x, y);
            if (reference.empty()) continue;
            // Sets the alpha byte to full: 0x12ab34 becomes 0xFF12AB34. Each drawn pixel then
            // fills a block of scale by scale.
            const QRgb pixel = 0xFF000000u | binding.resolve(reference, place);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) image.setPixel(x * scale + dx, y * scale + dy, pixel);
        }
    }
    return image;
}

// Compares resolved colours and not names, because two names can stand for one colour: if a shade
// and an outline are both 0x201010, recolouring could not tell them apart. Roles change the
// colours, so this runs again for each variant.
void checkHairShades(const SheetSource& sheet, const HairSource& hair, const Binding& binding) {
    std::set<std::string> hairReferences(hair.shades.begin(), hair.shades.end());
    std::map<std::uint32_t, std::string> shadeColours;
    for (const std::string& shade : hair.shades)
        shadeColours.emplace(binding.resolve(shade, hair.place), shade);
    for (const auto& [reference, place] : sheet.colourUses) {
        // A shade drawn in the sheet would match itself.
        if (hairReferences.contains(reference)) continue;
        const auto shared = shadeColours.find(binding.resolve(reference, place));
        if (shared != shadeColours.end())
            throw ArtSourceError(
                place.file, place.line,
                fmt::format("{} has the colour of the hair shade {}, so recolouring would repaint it",
                            reference, shared->second));
    }
}

// Paints one sheet under the given binding and adds its file, sheet entry, clips and tiles to
// built. Images come first, because clips and tiles are looked up in the cells that painting
// records.
void buildSheet(const SheetSource& sheet, const std::string& name, const std::string& path,
                const std::string& clipPrefix, const Binding& binding, BuiltArt& built) {
    const auto fail = [&](const SourcePlace& place, const std::string& problem) {
        throw ArtSourceError(place.file, place.line, problem);
    };
    std::map<std::string, GridCell> cells;
    std::vector<QImage> images;
    for (std::size_t imageIndex = 0; imageIndex < sheet.images.size(); ++imageIndex) {
        const auto& rows = sheet.images[imageIndex];
        std::size_t columns = 0;
        // The widest row sets the image width; cells missing from shorter rows stay transparent.
        for (const auto& row : rows) columns = std::max(columns, row.size());
        if (rows.empty() || columns == 0)
            fail(sheet.place, "the sheet " + name + " places no frame in an image");
        // Three columns and two rows of 16x32 frames at scale 2 give an image of 96x128.
        QImage image(static_cast<int>(columns) * sheet.frameWidth * sheet.scale,
                     static_cast<int>(rows.size()) * sheet.frameHeight * sheet.scale, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const auto frame = sheet.frames.find(rows[r][c]);
                if (frame == sheet.frames.end())
                    fail(sheet.place, "the sheet places an undrawn frame " + rows[r][c]);
                // Clips and tiles refer to positions in the first image, so later images add no
                // cells. A frame placed twice keeps its first position, since emplace leaves an
                // existing entry alone.
                if (imageIndex == 0)
                    cells.emplace(rows[r][c],
                                  GridCell{static_cast<std::int64_t>(c), static_cast<std::int64_t>(r)});
                const QImage picture = render(frame->second, binding, sheet.place, sheet.scale);
                // The picture is already scaled, so its own size is the cell size: a 16 pixel
                // frame at scale 2 starts at x = 96 in column 3.
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        image.setPixel(static_cast<int>(c) * picture.width() + x,
                                       static_cast<int>(r) * picture.height() + y, picture.pixel(x, y));
            }
        }
        images.push_back(image);
    }
    std::optional<double> firstFps;
    for (const ClipSource& clip : sheet.clips) {
        ArtAnimation animation{name, {}, clip.fps, std::nullopt};
        for (const std::string& frame : clip.frames) {
            const auto cell = cells.find(frame);
            if (cell == cells.end())
                fail(clip.place, "the clip's frame " + frame + " is not placed in the first image");
            animation.frames.push_back(cell->second);
        }
        // Remembers the first rate that a clip states; it sets the speed of a GIF below.
        if (!firstFps) firstFps = clip.fps;
        // The prefix keeps variants apart: clip "walk" of variant "red" is stored as "red/walk".
        built.manifest.animations[clipPrefix + clip.name] = std::move(animation);
    }
    for (const auto& [tile, frame] : sheet.tiles) {
        const auto cell = cells.find(frame);
        if (cell == cells.end()) fail(sheet.place, "the tile's frame " + frame + " is not placed");
        built.manifest.tiles[tile] = {name, cell->second};
    }
    ArtSheet entry{
        path, sheet.frameWidth * sheet.scale, sheet.frameHeight * sheet.scale, sheet.placeholderColour, {}};
    // The manifest gets the hair as hex strings, after the check that no other colour in the sheet
    // equals a shade.
    if (sheet.hair) {
        checkHairShades(sheet, *sheet.hair, binding);
        ArtHair hair{binding.hex(sheet.hair->base, sheet.hair->place), {}, {}};
        for (const std::string& shade : sheet.hair->shades)
            hair.colours.push_back(binding.hex(shade, sheet.hair->place));
        if (sheet.hair->unmapped) hair.unmapped = binding.hex(*sheet.hair->unmapped, sheet.hair->place);
        entry.hair = hair;
    }
    built.manifest.sheets[name] = entry;
    if (path.ends_with(".gif")) {
        // GIF delays count hundredths of a second: 12 fps gives 8.33, rounded to 8. Without a
        // stated rate, 10 fps gives 10.
        const int delay = static_cast<int>(std::lround(100.0 / firstFps.value_or(10.0)));
        try {
            built.files[path] = encodeGif(images, delay);
        } catch (const std::invalid_argument& error) {
            // Rethrown as a source error, so that the message points at the sheet's line.
            fail(sheet.place, error.what());
        }
    } else {
        if (images.size() != 1) fail(sheet.place, "a sheet of several images must be a .gif");
        built.files[path] = pngBytes(images.front());
    }
}

}  // namespace

BuiltArt buildArt(const ArtSources& sources) {
    BuiltArt built;
    for (const SheetSource& sheet : sources.sheets) {
        // An empty name marks a template: it is built once per variant, with the same drawings but
        // that variant's roles, sheet name and path.
        if (sheet.name.empty()) {
            if (sheet.variants.empty())
                throw ArtSourceError(sheet.place.file, sheet.place.line, "a template needs variants");
            for (const VariantSource& variant : sheet.variants)
                buildSheet(sheet, variant.sheet, variant.path, variant.name + "/",
                           Binding{sources, &variant.roles}, built);
        } else {
            buildSheet(sheet, sheet.name, sheet.path, "", Binding{sources, nullptr}, built);
        }
    }
    for (const PropSource& prop : sources.props) {
        // Props are painted at scale 1, so the recorded size equals the size of the drawing.
        const QImage image = render(prop.drawing, Binding{sources, nullptr}, prop.place, 1);
        built.manifest.props[prop.name] = {prop.path, {image.width(), image.height()}};
        built.files[prop.path] = pngBytes(image);
    }
    for (const VendorSource& vendor : sources.vendors) {
        const SourcePlace place{"vendors.txt", 0};
        built.manifest.hairVendors[vendor.name] = {Binding{sources, nullptr}.hex(vendor.colour, place),
                                                   vendor.providers, vendor.models};
    }
    return built;
}

void buildArtDirectory(const std::string& sourceDirectory, const std::string& outputDirectory) {
    const BuiltArt built = buildArt(readArtSources(sourceDirectory));
    // Images go before the manifest, so a new manifest is not written until the files it names are
    // in place.
    for (const auto& [relativePath, bytes] : built.files) {
        const std::string path = outputDirectory + "/" + relativePath;
        sys::createDirectories(std::filesystem::path(path).parent_path().string(), 0755);
        sys::writeFileAtomically(path, std::string_view(bytes.data(), bytes.size()), {.mode = 0644});
    }
    const std::string manifestPath = outputDirectory + "/art-manifest.json";
    // Sorted keys give the same text for the same manifest, which keeps rebuilt output comparable.
    const std::string manifestText =
        json::writeJson(toJson(built.manifest),
                        {json::KeyOrder::sorted, json::Layout::pretty, json::Slashes::plain}) +
        "\n";
    sys::writeFileAtomically(manifestPath, manifestText, {.mode = 0644});
    // Checks the files on disk, so a failure here leaves them written. The exception carries the
    // first finding alone.
    const std::vector<ArtFinding> findings = verifier::verify(manifestPath, outputDirectory);
    if (!findings.empty())
        throw ArtSourceError(sourceDirectory, 0, "the built art has findings: " + findings.front().message);
}

}  // namespace glim::art
