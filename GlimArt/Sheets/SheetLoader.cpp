/*
 * Turns manifest names into textures through a chain of caches: file image, recoloured sheet, then
 * slice. A request resolves its hair mapping first, because the mapping decides which sheet
 * variant, and so which slice, it may share. Textures and images enter a cache only after they
 * were made successfully, so a failed file is tried again on the next request. The caches have no
 * lock and rely on the GUI-thread assertion.
 */
#include "GlimArt/Sheets/SheetLoader.hpp"

#include "GlimArt/Images/ImageSource.hpp"
#include "GlimArt/Manifest/ArtError.hpp"
#include "GlimArt/Manifest/ArtPath.hpp"
#include "GlimSceneGraph/Threading/GuiThread.hpp"

namespace glim::art {
namespace {

std::optional<QImage> firstImage(const std::string& path) {
    return ImageSource(path).image(0);
}

// An empty mapping changes no pixels, so all hair colours collapse to one key and share a texture.
// With a mapping but no colour the key is "", which keeps the recoloured sheet apart from the
// untouched one.
HairVariant variantOf(const std::optional<std::string>& hairColour, const HairMapping& mapping) {
    if (mapping.empty()) return std::nullopt;
    return hairColour.value_or(std::string());
}

}  // namespace

SheetLoader::SheetLoader(ArtManifest manifest, std::string artDirectory, ImageReader readImage)
    : manifest_(std::move(manifest)),
      artDirectory_(std::move(artDirectory)),
      readImage_(readImage ? std::move(readImage) : ImageReader(firstImage)) {}

const ArtSheet& SheetLoader::declaredSheet(const std::string& sheet) const {
    const auto found = manifest_.sheets.find(sheet);
    if (found == manifest_.sheets.end()) throw ArtError::unknownSheet(sheet);
    return found->second;
}

QImage SheetLoader::sheetImage(const std::string& sheet) {
    sg::assertGuiThread();
    if (const auto cached = images_.find(sheet); cached != images_.end()) return cached->second;
    const std::string& declared = declaredSheet(sheet).path;
    const std::optional<std::string> path = containedArtPath(artDirectory_, declared);
    // A refused path has no folded form, so the error shows it as written; a failed read below
    // reports the folded path that was tried.
    if (!path) throw ArtError::sheetUnreadable(sheet, artPath(artDirectory_, declared));
    std::optional<QImage> image = readImage_(*path);
    if (!image || image->isNull()) throw ArtError::sheetUnreadable(sheet, *path);
    return images_.emplace(sheet, std::move(*image)).first->second;
}

sg::Texture SheetLoader::sheetTexture(const std::string& sheet,
                                      const std::optional<std::string>& hairColour) {
    sg::assertGuiThread();
    declaredSheet(sheet);  // an undeclared sheet has no mapping either, so it must fail here
    // The reference stays valid while other caches grow, and unordered_map keeps its elements in
    // place even when it rehashes.
    const HairMapping& mapping = cachedMapping(sheet, hairColour);
    return sheetTextureOf(SheetKey{sheet, variantOf(hairColour, mapping)}, mapping);
}

sg::Texture SheetLoader::sheetTextureOf(SheetKey key, const HairMapping& mapping) {
    if (const auto cached = sheets_.find(key); cached != sheets_.end()) return cached->second;
    // This is a copy that shares pixels with the cached original. Replacing it with the recoloured
    // image leaves images_ untouched, so the next hair variant starts from the file's own colours.
    QImage image = sheetImage(key.sheet);
    if (!mapping.empty()) {
        std::optional<QImage> recoloured = hair::recolour(image, mapping);
        if (!recoloured)
            throw ArtError::sheetUnreadable(key.sheet, artPath(artDirectory_, declaredSheet(key.sheet).path));
        image = std::move(*recoloured);
    }
    // Reached only when reading and recolouring both worked, so a throw above leaves no entry
    // behind.
    return sheets_.emplace(std::move(key), sg::Texture::fromImage(image)).first->second;
}

sg::Texture SheetLoader::frameTexture(const std::string& sheet, const GridCell& cell,
                                      const std::optional<std::string>& hairColour) {
    sg::assertGuiThread();
    const ArtSheet& declared = declaredSheet(sheet);
    const HairMapping& mapping = cachedMapping(sheet, hairColour);
    const HairVariant variant = variantOf(hairColour, mapping);
    // Fetched before the slice lookup, so even a cached frame passes through the sheet cache.
    // Slices are cut from this shared texture rather than from the image.
    const sg::Texture whole = sheetTextureOf(SheetKey{sheet, variant}, mapping);
    SliceKey key{sheet, cell, variant};
    if (const auto cached = slices_.find(key); cached != slices_.end()) return cached->second;
    const auto frameWidth = static_cast<double>(declared.frameWidth);
    const auto frameHeight = static_cast<double>(declared.frameHeight);
    // Example: on a 64 by 64 sheet with 16 by 32 frames, cell [2, 0] starts at x = 32/64 = 0.5 and
    // y = 1 - 32/64 = 0.5, with size 0.25 by 0.5, which is in the upper half. Row 1 would give y =
    // 0.
    const sg::Size size = whole.size();
    // Manifest rows count from the top; unit rectangles have their origin at the bottom left.
    const sg::Rect unit{{static_cast<double>(cell.column) * frameWidth / size.width,
                         1 - (static_cast<double>(cell.row) + 1) * frameHeight / size.height},
                        {frameWidth / size.width, frameHeight / size.height}};
    return slices_.emplace(std::move(key), whole.subTexture(unit)).first->second;
}

std::vector<sg::Texture> SheetLoader::animationTextures(const std::string& animation,
                                                        const std::optional<std::string>& hairColour) {
    sg::assertGuiThread();
    const auto found = manifest_.animations.find(animation);
    if (found == manifest_.animations.end()) throw ArtError::unknownAnimation(animation);
    std::vector<sg::Texture> textures;
    textures.reserve(found->second.frames.size());
    // A cell listed twice yields the same cached slice twice, so the result keeps the clip's
    // length and order.
    for (const GridCell& cell : found->second.frames)
        textures.push_back(frameTexture(found->second.sheet, cell, hairColour));
    return textures;
}

sg::Texture SheetLoader::tileTexture(const std::string& tile) {
    sg::assertGuiThread();
    const auto found = manifest_.tiles.find(tile);
    if (found == manifest_.tiles.end()) throw ArtError::unknownTile(tile);
    // No hair colour is given, so a tile whose sheet has a non-empty mapping comes from the ""
    // variant.
    return frameTexture(found->second.sheet, found->second.cell);
}

sg::Texture SheetLoader::propTexture(const std::string& prop) {
    sg::assertGuiThread();
    // Props have their own cache, so a prop and a sheet may share a name. Only the texture is
    // kept, not the image, and no recolouring takes place.
    if (const auto cached = props_.find(prop); cached != props_.end()) return cached->second;
    const auto found = manifest_.props.find(prop);
    if (found == manifest_.props.end()) throw ArtError::unknownProp(prop);
    const std::optional<std::string> path = containedArtPath(artDirectory_, found->second.path);
    if (!path) throw ArtError::sheetUnreadable(prop, artPath(artDirectory_, found->second.path));
    const std::optional<QImage> image = readImage_(*path);
    if (!image || image->isNull()) throw ArtError::sheetUnreadable(prop, *path);
    return props_.emplace(prop, sg::Texture::fromImage(*image)).first->second;
}

const HairMapping& SheetLoader::cachedMapping(const std::string& sheet,
                                              const std::optional<std::string>& hairColour) {
    // Here the key holds the colour as asked, not the variant, since the variant is known only
    // once the mapping is. Two colours with empty mappings therefore take two entries here but
    // share one sheet texture.
    SheetKey key{sheet, hairColour};
    if (const auto cached = mappings_.find(key); cached != mappings_.end()) return cached->second;
    return mappings_.emplace(std::move(key), hairMapping(sheet, hairColour)).first->second;
}

// Works the mapping out afresh on each call; the texture methods go through cachedMapping instead.
HairMapping SheetLoader::hairMapping(const std::string& sheet,
                                     const std::optional<std::string>& hairColour) const {
    return hair::mapping(sheet, hairColour, manifest_);
}

}  // namespace glim::art
