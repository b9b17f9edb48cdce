/*
 * Turns a manifest's tiles into a tile set in two passes: the first gathers the distinct frame
 * sizes without using the loader, the second asks it for one texture per tile. Keeping them apart
 * lets a clash of sizes end the work before loading starts. A tile that names an undeclared sheet
 * is skipped in the first pass and refused in the second, so a clash is reported ahead of it.
 */
#include "GlimArt/Sheets/TileSetBuilder.hpp"

#include "GlimArt/Manifest/ArtError.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <set>
#include <string>
#include <utility>

namespace glim::art::tileSets {
namespace {

using FrameSize = std::pair<std::int64_t, std::int64_t>;

std::string sizesText(const std::set<FrameSize>& sizes) {
    std::set<std::string> texts;
    // The texts sort as strings, not as numbers: 128×128 is listed before 16×16.
    for (const auto& [width, height] : sizes) texts.insert(fmt::format("{}×{}", width, height));
    return fmt::format("{}", fmt::join(texts, ", "));
}

}  // namespace

sg::TileSet makeTileSet(const ArtManifest& manifest, SheetLoader& loader) {
    std::set<FrameSize> sizes;
    for (const auto& [name, tile] : manifest.tiles) {
        const auto sheet = manifest.sheets.find(tile.sheet);
        if (sheet != manifest.sheets.end())
            sizes.emplace(sheet->second.frameWidth, sheet->second.frameHeight);
    }
    if (sizes.size() > 1) throw ArtError::mixedTileFrameSizes(sizesText(sizes));
    sg::TileSet set;
    for (const auto& [name, tile] : manifest.tiles) {
        const auto sheet = manifest.sheets.find(tile.sheet);
        if (sheet == manifest.sheets.end()) throw ArtError::unknownSheet(tile.sheet);
        const sg::Size size{static_cast<double>(sheet->second.frameWidth),
                            static_cast<double>(sheet->second.frameHeight)};
        set.groups.push_back({name, loader.tileTexture(name), size});
    }
    // A manifest without tiles gives a set without groups whose default tile size stays as
    // constructed.
    if (sizes.size() == 1) {
        const auto& [width, height] = *sizes.begin();
        set.defaultTileSize = sg::Size{static_cast<double>(width), static_cast<double>(height)};
    }
    return set;
}

}  // namespace glim::art::tileSets
