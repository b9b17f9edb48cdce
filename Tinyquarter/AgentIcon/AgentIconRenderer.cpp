/*
 * Turns the art manifest and its image files into pictures of agents, and keeps the finished ones.
 * A request for a character resolves the model to a hair colour, then tries clip names from the
 * exact variant down to neutral. The clip leads to a sheet, which is loaded and recoloured once
 * per hair colour, and a grid cell is cut from it. Cropping, closed eyes, badges and frames are
 * applied to that cut. The caches are plain members filled on demand, and a failed step yields
 * nullopt or an empty list.
 */
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"

#include "GlimArt/Hair/HairRecolour.hpp"
#include "GlimArt/Manifest/ArtManifestLoader.hpp"
#include "GlimArt/Manifest/ArtPath.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/AgentIcon/FlippedRect.hpp"
#include "Tinyquarter/AgentIcon/PngData.hpp"
#include "Tinyquarter/Palette/Palette.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace glim::app {
namespace {

constexpr std::int64_t largestFrameSide = 4096;
constexpr std::size_t watchedHeadLimit = 128;
const std::string childSuffix = "-child";

// The length test comes first because the subtraction after it is unsigned and would wrap for
// names shorter than the suffix.
bool endsWithChild(const std::string& raw) {
    return raw.size() >= childSuffix.size() &&
           raw.compare(raw.size() - childSuffix.size(), childSuffix.size(), childSuffix) == 0;
}

// Halves move away from zero, so 2.5 becomes 3.
int roundHalfAway(double value) {
    return static_cast<int>(std::lround(value));
}

QRect cellRect(const art::GridCell& cell, const art::ArtSheet& sheet) {
    return QRect(static_cast<int>(cell.column * sheet.frameWidth),
                 static_cast<int>(cell.row * sheet.frameHeight), static_cast<int>(sheet.frameWidth),
                 static_cast<int>(sheet.frameHeight));
}

}  // namespace

// Clips to the image instead of refusing: a 16 by 16 rectangle at the origin of a 10 by 20 image
// gives 10 by 16. Nullopt means no overlap at all, so a caller that needs an exact size must check
// it.
std::optional<QImage> cropped(const QImage& image, const QRect& rect) {
    const QRect inside = rect.intersected(image.rect());
    if (inside.isEmpty()) return std::nullopt;
    return image.copy(inside);
}

AgentIconRenderer::AgentIconRenderer(const OfficeArtLocation& location,
                                     std::shared_ptr<const ArtImageFiles> files)
    : AgentIconRenderer(art::ArtManifestLoader::load(location.manifestPath), location.artDirectory,
                        std::move(files)) {}

AgentIconRenderer::AgentIconRenderer(art::ArtManifest manifest, std::string artDirectory,
                                     std::shared_ptr<const ArtImageFiles> files)
    : manifest_(std::move(manifest)), artDirectory_(std::move(artDirectory)), files_(std::move(files)) {}

std::optional<std::string> AgentIconRenderer::filePath(const std::string& relative) const {
    return art::containedArtPath(artDirectory_, relative);
}

std::optional<QImage> AgentIconRenderer::artImage(const std::string& relative) const {
    const std::optional<std::string> path = filePath(relative);
    if (!path) return std::nullopt;
    return files_->image(*path, 0);
}

// Without a model the manifest is still asked, with both parts empty, so it decides which hair
// such a character gets.
std::optional<std::string> AgentIconRenderer::hairFor(const std::optional<ModelIdentity>& model) const {
    if (!model) return manifest_.hairColour(std::nullopt, std::nullopt);
    return manifest_.hairColour(model->provider, model->model);
}

// Accepts frame sides from 1 to 4096. The returned pointer refers into manifest_ and is good for
// as long as the renderer keeps that manifest.
const art::ArtSheet* AgentIconRenderer::usableSheet(const std::string& name) const {
    const auto found = manifest_.sheets.find(name);
    if (found == manifest_.sheets.end()) return nullptr;
    const art::ArtSheet& sheet = found->second;
    const auto fits = [](std::int64_t side) { return side > 0 && side <= largestFrameSide; };
    return fits(sheet.frameWidth) && fits(sheet.frameHeight) ? &sheet : nullptr;
}

std::optional<QImage> AgentIconRenderer::sheetImage(const std::string& name, const art::ArtSheet& sheet,
                                                    const std::optional<std::string>& hair) {
    // The key joins sheet and hair because recolouring changes the whole sheet; clips that share
    // both reuse one image.
    const SourceKey key{name, hair};
    if (const auto found = sourceImages_.find(key); found != sourceImages_.end()) return found->second;
    std::optional<QImage> image = artImage(sheet.path);
    // Nothing is cached on this path, so an unreadable file is tried again on the next request.
    if (!image) return std::nullopt;
    const art::HairMapping mapping = art::hair::mapping(name, hair, manifest_);
    if (!mapping.empty()) {
        // If recolouring gives nothing, the sheet keeps its drawn colours and is cached that way
        // under the requested hair.
        if (auto recoloured = art::hair::recolour(*image, mapping)) image = std::move(recoloured);
    }
    return sourceImages_.emplace(key, *image).first->second;
}

std::vector<QImage> AgentIconRenderer::clipFrames(const std::string& clip,
                                                  const std::optional<std::string>& hair) {
    const auto animation = manifest_.animations.find(clip);
    if (animation == manifest_.animations.end() || animation->second.frames.empty()) return {};
    const art::ArtSheet* sheet = usableSheet(animation->second.sheet);
    if (sheet == nullptr) return {};
    const auto image = sheetImage(animation->second.sheet, *sheet, hair);
    if (!image) return {};
    std::vector<QImage> frames;
    for (const art::GridCell& cell : animation->second.frames) {
        // Cells that lie wholly outside the sheet are skipped, so the result can be shorter than
        // the clip's own list; callers that need a fixed length have to check it.
        if (auto frame = cropped(*image, cellRect(cell, *sheet))) frames.push_back(std::move(*frame));
    }
    return frames;
}

// Follows the same path as clipFrames but cuts just the first cell. If that cell is outside the
// sheet the answer is nullopt, and later cells are not tried.
std::optional<QImage> AgentIconRenderer::firstFrame(const std::string& clip,
                                                    const std::optional<std::string>& hair) {
    const auto animation = manifest_.animations.find(clip);
    if (animation == manifest_.animations.end() || animation->second.frames.empty()) return std::nullopt;
    const art::ArtSheet* sheet = usableSheet(animation->second.sheet);
    if (sheet == nullptr) return std::nullopt;
    const auto image = sheetImage(animation->second.sheet, *sheet, hair);
    if (!image) return std::nullopt;
    return cropped(*image, cellRect(animation->second.frames.front(), *sheet));
}

// Lists names from the most to the least specific. A variant "x-child" gives itself, then the
// neutral child, then the neutral adult, so a child keeps its build for as long as there is art
// for one.
std::vector<std::string> AgentIconRenderer::candidates(const SpriteVariantID& variant) const {
    const std::string neutral = SpriteVariantID::neutral().rawValue;
    std::vector<std::string> names{variant.rawValue};
    if (endsWithChild(variant.rawValue)) names.push_back(neutral + childSuffix);
    names.push_back(neutral);
    return names;
}

std::optional<AgentIconRenderer::SourceFrame> AgentIconRenderer::sourceFrame(
    const SpriteVariantID& variant, const std::optional<std::string>& hair) {
    for (const std::string& candidate : candidates(variant)) {
        if (auto frame = firstFrame(candidate + "/idle/south", hair)) {
            // The child flag comes from the name that was found, not the one asked for. A child
            // that fell back to the adult neutral must be cropped and put to sleep by adult
            // measures.
            return SourceFrame{std::move(*frame), endsWithChild(candidate)};
        }
    }
    return std::nullopt;
}

// Cuts a square as wide as the frame, 16 at most. On a 16 by 32 frame it starts 7 rows down for an
// adult and 9 for a child. On a 16 by 20 frame only 4 rows are left below the square, so it starts
// at 4. A frame lower than it is wide starts at 0 and gives a clipped cut.
std::optional<QImage> AgentIconRenderer::headCrop(const QImage& frame, bool isChild) {
    const int side = std::min(frame.width(), 16);
    const int below = frame.height() - side;
    const int top = below < 0 ? 0 : std::min(below, isChild ? 9 : 7);
    return cropped(frame, QRect(0, top, side, side));
}

std::optional<QImage> AgentIconRenderer::sprite(const SourceFrame& source, Style style) {
    if (style == Style::body) return source.frame;
    return headCrop(source.frame, source.isChild);
}

std::optional<PixelImage> AgentIconRenderer::character(const SpriteVariantID& variant, Style style,
                                                       bool sleeping,
                                                       const std::optional<ModelIdentity>& model) {
    const auto hair = hairFor(model);
    // Keyed by hair rather than by model, so models with the same hair share one picture.
    const CharacterKey key{variant.rawValue, style, sleeping, hair};
    if (const auto found = characters_.find(key); found != characters_.end()) return found->second;
    const auto source = sourceFrame(variant, hair);
    if (!source) return std::nullopt;
    std::optional<QImage> picture = sprite(*source, style);
    if (!picture) return std::nullopt;
    // Sleep is applied after the crop, which is why sleepingPixels has to know the style to find
    // the eyes. The source's child flag is passed on for the same reason.
    if (sleeping) picture = sleepingPixels(*picture, style, source->isChild);
    return characters_.emplace(key, PixelImage::fromImage(std::move(*picture))).first->second;
}

QImage AgentIconRenderer::sleepingPixels(const QImage& image, Style style, bool isChild) {
    // Both styles name the same pixels. In a 32 row frame the adult head starts at row 7, so its
    // row 1 from the bottom is frame row 21, which is row 10 from the bottom of the body. For a
    // child starting at row 9 it is row 8.
    const int eyeRow = style == Style::head ? 1 : (isChild ? 8 : 10);
    const int leftEye = isChild ? 6 : 5;
    const int rightEye = 10;
    const int skin = isChild ? 7 : 6;
    const int lidStart = isChild ? 5 : 4;
    // A 32-bit format makes setPixel take a colour; in an indexed image it would take a colour
    // table index.
    const QImage original = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage shut = original;
    // The art counts rows from the bottom.
    const auto row = [&original](int fromBottom) { return original.height() - 1 - fromBottom; };
    // Reads go to the untouched original and writes to the copy, so the eye colour is still there
    // for the lid after the eyes are covered. Positions outside the image give nullopt, which put
    // ignores, so small pictures do not fail.
    const auto at = [&original](int x, int y) -> std::optional<QRgb> {
        if (!original.valid(x, y)) return std::nullopt;
        return original.pixel(x, y);
    };
    const auto put = [&shut](int x, int y, std::optional<QRgb> value) {
        if (value && shut.valid(x, y)) shut.setPixel(x, y, *value);
    };
    // Covers both rows of each eye with the skin colour found beside the left eye in the same row.
    for (int offset = 0; offset < 2; ++offset) {
        const int y = row(eyeRow + offset);
        put(leftEye, y, at(skin, y));
        put(rightEye, y, at(skin, y));
    }
    const int lidRow = row(eyeRow + 1);
    const auto lid = at(leftEye, lidRow);
    // Draws a lid two pixels wide in the eye's own colour along the upper eye row: columns 4 and 5
    // for an adult, 5 and 6 for a child, and 10 and 11 for both. It must follow the skin loop,
    // which paints over part of the same row.
    for (int dx = 0; dx < 2; ++dx) {
        put(lidStart + dx, lidRow, lid);
        put(rightEye + dx, lidRow, lid);
    }
    return shut;
}

// Quiet and working agents get no badge on the icon, and icon treats missing badge art in the same
// way.
std::optional<QImage> AgentIconRenderer::iconBadge(GlyphState state) {
    switch (state) {
        case GlyphState::quiet:
        case GlyphState::working:
            return std::nullopt;
        case GlyphState::blocked:
            return firstFrame("status/needs-approval", std::nullopt);
        case GlyphState::errored:
            return firstFrame("status/errored", std::nullopt);
    }
    return std::nullopt;
}

std::optional<PixelImage> AgentIconRenderer::icon(const SpriteVariantID& variant, GlyphState state,
                                                  Style style, const std::optional<ModelIdentity>& model) {
    const auto hair = hairFor(model);
    const IconKey key{variant.rawValue, state, style, hair};
    if (const auto found = rendered_.find(key); found != rendered_.end()) return found->second;
    const auto source = sourceFrame(variant, hair);
    if (!source) return std::nullopt;
    const std::optional<QImage> picture = sprite(*source, style);
    if (!picture) return std::nullopt;
    const std::optional<QImage> badge = iconBadge(state);
    const bool head = style == Style::head;
    const QSize canvas = head ? QSize(18, 18) : QSize(24, 32);
    // Rectangles are y-up within the canvas. The head badge spans x 10 to 18 and so covers the
    // last 6 columns of the sprite; on the body it spans 14 to 22 and covers 2.
    const QRectF spriteRect =
        flippedRect(head ? QRectF(0, 1, 16, 16) : QRectF(0, 0, 16, 32), canvas.height());
    const QRectF badgeRect =
        flippedRect(head ? QRectF(10, 1, 8, 16) : QRectF(14, 14, 8, 16), canvas.height());
    // Sprite first, badge second, so the badge lies on top. Both are captured by value because the
    // drawing function is kept inside the cached image.
    PixelImage image(canvas, [sprite = *picture, badge, spriteRect, badgeRect](QPainter& painter) {
        painter.drawImage(spriteRect, sprite);
        if (badge) painter.drawImage(badgeRect, *badge);
    });
    return rendered_.emplace(key, image).first->second;
}

std::vector<PixelImage> AgentIconRenderer::idleFrames(const SpriteVariantID& variant, Style style,
                                                      const std::optional<ModelIdentity>& model) {
    const auto hair = hairFor(model);
    for (const std::string& candidate : candidates(variant)) {
        const std::vector<QImage> frames = clipFrames(candidate + "/idle-loop/south", hair);
        // The first name with frames supplies the whole loop, so frames of different characters
        // are never mixed.
        if (frames.empty()) continue;
        std::vector<PixelImage> images;
        for (const QImage& frame : frames) {
            const auto picture = style == Style::body ? std::optional<QImage>(frame)
                                                      : headCrop(frame, endsWithChild(candidate));
            if (picture) images.push_back(PixelImage::fromImage(*picture));
        }
        return images;
    }
    // Without a loop clip the awake still picture serves as a loop of one frame.
    if (auto still = character(variant, style, false, model)) return {*still};
    return {};
}

std::vector<PixelImage> AgentIconRenderer::walkFrames(const AgentCharacter& who, bool east) {
    std::vector<PixelImage> images;
    for (QImage& frame :
         clipFrames(who.variant.rawValue + (east ? "/walk/east" : "/walk/west"), hairFor(who.model))) {
        images.push_back(PixelImage::fromImage(std::move(frame)));
    }
    return images;
}

std::vector<PixelImage> AgentIconRenderer::landingFrames(const AgentCharacter& who) {
    const std::vector<QImage> frames =
        clipFrames(who.variant.rawValue + "/landing/south", hairFor(who.model));
    // The landing is all or nothing: a missing or skipped frame gives an empty list rather than a
    // shortened clip.
    if (frames.size() != 4) return {};
    const QImage& second = frames[1];
    const int middle = second.width() / 2;
    bool drawn = false;
    // Looks down the middle column of the second frame, column 8 at a width of 16, and stops at
    // the first pixel that is not fully transparent. If there is none, the clip counts as absent.
    for (int y = 0; y < second.height() && !drawn; ++y) drawn = qAlpha(second.pixel(middle, y)) > 0;
    if (!drawn) return {};
    std::vector<PixelImage> images;
    for (const QImage& frame : frames) images.push_back(PixelImage::fromImage(frame));
    return images;
}

// Encodes the awake head at its source size, with the same variant fallback as character but
// without using the finished picture cache.
std::optional<QByteArray> AgentIconRenderer::pngData(const AgentCharacter& who) {
    const auto source = sourceFrame(who.variant, hairFor(who.model));
    if (!source) return std::nullopt;
    const auto head = headCrop(source->frame, source->isChild);
    if (!head) return std::nullopt;
    return encodedPng(*head);
}

QImage AgentIconRenderer::greyscalePixels(const QImage& image) {
    // This format fixes the byte order as red, green, blue, alpha on every platform, which the
    // indexing below relies on.
    QImage bytes = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < bytes.height(); ++y) {
        uchar* line = bytes.scanLine(y);
        for (int x = 0; x < bytes.width(); ++x) {
            uchar* pixel = line + 4 * x;
            const double luma = 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
            const double boosted = luma * 1.3;
            const int alpha = static_cast<int>(pixel[3] * 0.8);
            // Brightens by 1.3, caps at white, then fades by 0.8 along with the alpha. Opaque
            // white becomes grey 204 with alpha 204. A pixel with colour and alpha both at 100
            // comes to about 104 against an alpha of 80, so the minimum below brings it down to
            // 80.
            const int grey = static_cast<int>(boosted < 255 ? boosted * 0.8 : 204.0);
            // A premultiplied colour byte above its alpha is no valid pixel.
            const auto value = static_cast<uchar>(std::min(grey, alpha));
            pixel[0] = pixel[1] = pixel[2] = value;
            pixel[3] = static_cast<uchar>(alpha);
        }
    }
    return bytes;
}

PixelImage AgentIconRenderer::greyscale(const PixelImage& image) const {
    return PixelImage::fromImage(greyscalePixels(image.pixels()));
}

std::optional<PixelImage> AgentIconRenderer::watchBadgeImage(const WatchBadge& watch,
                                                             const QColor& background) {
    const auto head = character(watch.variant, Style::head, false, std::nullopt);
    if (!head) return std::nullopt;
    // Away from the post the ring takes the background colour and so blends in, while the badge
    // keeps the same size.
    const QColor ring =
        watch.isAtPost ? palette::accent().resolved(desktop::Appearance::shared().options()) : background;
    return PixelImage(QSize(20, 20), [head = *head, ring, background](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ring);
        painter.drawEllipse(QRectF(0, 0, 20, 20));
        const QRectF inset(2, 2, 16, 16);
        QPainterPath oval;
        oval.addEllipse(inset);
        // The clip to the inner circle is undone by restore, so it does not affect what is drawn
        // with the same painter afterwards. The 16 wide circle inside the 20 wide one leaves a
        // ring of 2.
        painter.save();
        painter.setClipPath(oval);
        painter.fillRect(inset, background);
        head.draw(painter, inset);
        painter.restore();
    });
}

std::optional<PixelImage> AgentIconRenderer::watchedHead(const std::optional<PixelImage>& head,
                                                         const std::optional<WatchBadge>& watch,
                                                         const QColor& background) {
    if (!head) return std::nullopt;
    if (!watch) return head;
    // The head is identified by its image and not by its content, and the colour's spec is kept
    // beside its rgba value to tell apart colours that match in rgba alone.
    const WatchedHeadKey key{head->identity(), *watch, background.rgba(),
                             static_cast<int>(background.spec())};
    if (const auto found = watchedHeads_.find(key); found != watchedHeads_.end()) return found->second.image;
    const auto badge = watchBadgeImage(*watch, background);
    // Without badge art the plain head is returned and not cached, so a later call tries the badge
    // again.
    if (!badge) return head;
    const int width = head->size().width();
    const int height = head->size().height();
    // A 16 by 16 head gives a side of 10 and a margin of 3, so the canvas is 19 by 19. The head
    // sits at the top left and the badge at the bottom right, sticking out by the margin.
    const int side = roundHalfAway(0.6 * width);
    const int margin = roundHalfAway(0.25 * side);
    const QSize canvas(width + margin, height + margin);
    const QRectF headRect = flippedRect(QRectF(0, margin, width, height), canvas.height());
    const QRectF badgeRect = flippedRect(QRectF(canvas.width() - side, 0, side, side), canvas.height());
    PixelImage composed(canvas, [head = *head, badge = *badge, headRect, badgeRect](QPainter& painter) {
        head.draw(painter, headRect);
        badge.draw(painter, badgeRect);
    });
    // A full cache is emptied in one go instead of dropping its oldest entry, which also releases
    // the heads it kept alive. The cache thus holds 128 entries at most.
    if (watchedHeads_.size() >= watchedHeadLimit) watchedHeads_.clear();
    // The entry keeps the head alive, so no other image can take its address while it is cached.
    watchedHeads_.emplace(key, WatchedHead{head->keepAlive(), composed});
    return composed;
}

// Tiles go through the shared sheet cache without a hair colour, and the cut tile is then kept by
// name. A failed lookup is not remembered.
std::optional<PixelImage> AgentIconRenderer::tileImage(const std::string& name) {
    if (const auto found = tiles_.find(name); found != tiles_.end()) return found->second;
    const auto tile = manifest_.tiles.find(name);
    if (tile == manifest_.tiles.end()) return std::nullopt;
    const art::ArtSheet* sheet = usableSheet(tile->second.sheet);
    if (sheet == nullptr) return std::nullopt;
    const auto image = sheetImage(tile->second.sheet, *sheet, std::nullopt);
    if (!image) return std::nullopt;
    const auto cut = cropped(*image, cellRect(tile->second.cell, *sheet));
    if (!cut) return std::nullopt;
    return tiles_.emplace(name, PixelImage::fromImage(*cut)).first->second;
}

// A prop is a whole file rather than a cell of a sheet, and it is read through files_ on each call
// without a cache here.
std::optional<QImage> AgentIconRenderer::propImage(const std::string& name) const {
    const auto prop = manifest_.props.find(name);
    if (prop == manifest_.props.end()) return std::nullopt;
    return artImage(prop->second.path);
}

}  // namespace glim::app
