#pragma once

#include "GlimArt/Hair/HairRecolour.hpp"
#include "GlimArt/Manifest/ArtManifest.hpp"
#include "GlimArt/Sheets/SheetKeys.hpp"
#include "GlimSceneGraph/Textures/Texture.hpp"

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace glim::art {

// The office scene's pictures by manifest name, cut from the art directory's files. Each file
// is read once, each hair variant of a sheet recoloured once, each frame cut once; everything
// made is kept for the loader's life, so characters share one texture per sheet, hair and frame
// and a name asked twice gives the very same textures. Every failure is an `ArtError` and
// leaves the caches as they were. GUI thread only (asserted), as the scene that owns it.
class SheetLoader {
public:
    // The first image of the file at a path, or none when it holds no readable image.
    using ImageReader = std::function<std::optional<QImage>(const std::string& path)>;

    // Reads nothing yet. `readImage` defaults to Qt's image reader.
    SheetLoader(ArtManifest manifest, std::string artDirectory, ImageReader readImage = {});

    SheetLoader(const SheetLoader&) = delete;
    SheetLoader& operator=(const SheetLoader&) = delete;
    SheetLoader(SheetLoader&&) = default;
    SheetLoader& operator=(SheetLoader&&) = default;

    const ArtManifest& manifest() const { return manifest_; }
    const std::string& artDirectory() const { return artDirectory_; }

    // The sheet's image as read from its file, before any recolouring.
    QImage sheetImage(const std::string& sheet);
    // The whole sheet, recoloured for the hair colour when its palette maps it.
    sg::Texture sheetTexture(const std::string& sheet,
                             const std::optional<std::string>& hairColour = std::nullopt);
    // One frame of the sheet, a sub-texture of its sheet texture. The cell is not checked
    // against the sheet: outside it the frame shows transparent pixels.
    sg::Texture frameTexture(const std::string& sheet, const GridCell& cell,
                             const std::optional<std::string>& hairColour = std::nullopt);
    // A clip's frames in playing order; a clip without frames does not touch its sheet.
    std::vector<sg::Texture> animationTextures(const std::string& animation,
                                               const std::optional<std::string>& hairColour = std::nullopt);
    sg::Texture tileTexture(const std::string& tile);
    // The prop image at its own size (the manifest's size is only for placeholders).
    sg::Texture propTexture(const std::string& prop);
    HairMapping hairMapping(const std::string& sheet, const std::optional<std::string>& hairColour) const;

private:
    const ArtSheet& declaredSheet(const std::string& sheet) const;
    sg::Texture sheetTextureOf(SheetKey key, const HairMapping& mapping);
    // Worked out once per sheet and asked-for colour: the scene asks for every frame it draws.
    const HairMapping& cachedMapping(const std::string& sheet, const std::optional<std::string>& hairColour);

    ArtManifest manifest_;
    std::string artDirectory_;
    ImageReader readImage_;
    std::unordered_map<std::string, QImage> images_;
    std::unordered_map<SheetKey, sg::Texture, SheetKeyHash> sheets_;
    std::unordered_map<SliceKey, sg::Texture, SliceKeyHash> slices_;
    std::unordered_map<SheetKey, HairMapping, SheetKeyHash> mappings_;  // keyed by the asked-for colour
    std::unordered_map<std::string, sg::Texture> props_;
};

}  // namespace glim::art
