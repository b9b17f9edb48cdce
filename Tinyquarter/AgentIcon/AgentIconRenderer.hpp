#pragma once

#include "GlimArt/Manifest/ArtManifest.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/ModelIdentity.hpp"
#include "Tinyquarter/AgentIcon/AgentCharacter.hpp"
#include "Tinyquarter/AgentIcon/ArtImageFiles.hpp"
#include "Tinyquarter/AgentIcon/IslandEvent.hpp"
#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"
#include "Tinyquarter/AgentIcon/PortraitState.hpp"
#include "Tinyquarter/AgentIcon/WatchBadge.hpp"
#include "Tinyquarter/Palette/GlyphState.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>

namespace glim::app {

// Turns the office art into the agent pictures every view outside the scene shows: heads and
// bodies, badges, sleeping faces, grey copies, watched heads, clips, tiles and props. Missing
// art gives nothing, never an error, and is not cached, so a later call tries again. GUI thread
// only; callers share the returned images and never change them.
class AgentIconRenderer {
public:
    enum class Style { head, body };

    // Throws art::ArtError when the manifest cannot be read.
    explicit AgentIconRenderer(const OfficeArtLocation& location, std::shared_ptr<const ArtImageFiles> files =
                                                                      std::make_shared<ImageSourceFiles>());
    AgentIconRenderer(art::ArtManifest manifest, std::string artDirectory,
                      std::shared_ptr<const ArtImageFiles> files = std::make_shared<ImageSourceFiles>());

    const art::ArtManifest& manifest() const { return manifest_; }

    std::optional<PixelImage> icon(const SpriteVariantID& variant, GlyphState state, Style style,
                                   const std::optional<ModelIdentity>& model);
    std::optional<PixelImage> character(const SpriteVariantID& variant, Style style, bool sleeping,
                                        const std::optional<ModelIdentity>& model);
    std::vector<PixelImage> idleFrames(const SpriteVariantID& variant, Style style,
                                       const std::optional<ModelIdentity>& model);
    std::vector<QImage> clipFrames(const std::string& clip, const std::optional<std::string>& hair);
    std::vector<PixelImage> walkFrames(const AgentCharacter& character, bool east);
    std::vector<PixelImage> landingFrames(const AgentCharacter& character);
    std::optional<QByteArray> pngData(const AgentCharacter& character);
    PixelImage greyscale(const PixelImage& image) const;
    std::optional<PixelImage> watchBadgeImage(const WatchBadge& watch, const QColor& background);
    std::optional<PixelImage> watchedHead(const std::optional<PixelImage>& head,
                                          const std::optional<WatchBadge>& watch, const QColor& background);
    std::size_t watchedHeadCount() const { return watchedHeads_.size(); }
    std::optional<PixelImage> tileImage(const std::string& name);
    std::optional<QImage> propImage(const std::string& name) const;

    // Badges and glyph frames.
    static std::optional<QImage> badgeCrop(const QImage& image);
    std::optional<PixelImage> statusImage(const std::string& clip);
    std::vector<PixelImage> badgeFrames(GlyphState state);
    std::vector<PixelImage> sleepingBadgeFrames();
    std::vector<PixelImage> recoveryBadgeFrames();
    std::vector<PixelImage> unwatchedBadge();
    std::optional<PixelImage> stateBadge(PortraitState state);
    std::optional<PixelImage> eventBadge(IslandEvent event);
    std::optional<QByteArray> activityBadgePNG(IslandEvent event);
    std::optional<PixelImage> statusGlyphFrame(GlyphState state, std::size_t counter);
    std::optional<PixelImage> clipImage(const std::string& clip);
    std::optional<PixelImage> explainNote() { return clipImage("note/explain"); }
    std::optional<PixelImage> circlesNote() { return clipImage("note/circles"); }

    // The grey, dimmed pixels of an unwatched session's picture.
    static QImage greyscalePixels(const QImage& image);
    // Shut eyes painted over a character image (y-up rows as the art is measured).
    static QImage sleepingPixels(const QImage& image, Style style, bool isChild);
    // The head square of a frame.
    static std::optional<QImage> headCrop(const QImage& frame, bool isChild);

private:
    struct SourceFrame {
        QImage frame;
        bool isChild = false;
    };
    using SourceKey = std::pair<std::string, std::optional<std::string>>;
    using IconKey = std::tuple<std::string, GlyphState, Style, std::optional<std::string>>;
    using CharacterKey = std::tuple<std::string, Style, bool, std::optional<std::string>>;
    using WatchedHeadKey = std::tuple<const void*, WatchBadge, QRgb, int>;
    struct WatchedHead {
        std::shared_ptr<const void> head;
        PixelImage image;
    };

    std::optional<std::string> hairFor(const std::optional<ModelIdentity>& model) const;
    const art::ArtSheet* usableSheet(const std::string& name) const;
    std::optional<QImage> sheetImage(const std::string& name, const art::ArtSheet& sheet,
                                     const std::optional<std::string>& hair);
    std::optional<QImage> firstFrame(const std::string& clip, const std::optional<std::string>& hair);
    std::optional<SourceFrame> sourceFrame(const SpriteVariantID& variant,
                                           const std::optional<std::string>& hair);
    static std::optional<QImage> sprite(const SourceFrame& source, Style style);
    std::vector<std::string> candidates(const SpriteVariantID& variant) const;
    std::optional<QImage> iconBadge(GlyphState state);
    // Where a manifest path points; none for one that leaves the art directory.
    std::optional<std::string> filePath(const std::string& relative) const;
    // The first image there.
    std::optional<QImage> artImage(const std::string& relative) const;

    art::ArtManifest manifest_;
    std::string artDirectory_;
    std::shared_ptr<const ArtImageFiles> files_;
    std::map<SourceKey, QImage> sourceImages_;
    std::map<IconKey, PixelImage> rendered_;
    std::map<CharacterKey, PixelImage> characters_;
    std::map<WatchedHeadKey, WatchedHead> watchedHeads_;
    std::optional<std::vector<PixelImage>> workingBadges_;
    std::optional<std::vector<PixelImage>> sleepingBadges_;
    std::optional<std::vector<PixelImage>> recoveryBadges_;
    std::map<std::string, PixelImage> tiles_;
};

// A crop is the part of `rect` inside the image; none when that part is empty.
std::optional<QImage> cropped(const QImage& image, const QRect& rect);

}  // namespace glim::app
