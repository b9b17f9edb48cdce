/*
 * Supplies the badge pictures that go with a character, mapping states and events to status clips.
 * Still badges take a clip's first frame through firstFrame and cut it with badgeCrop. Working and
 * recovery badges instead read numbered images straight from the sheet's file. The working,
 * sleeping and recovery sets are kept in members of the renderer after they are built, while the
 * still ones are cut anew on each call. Missing art comes back as an empty vector or nullopt, so
 * callers can leave the badge out.
 */
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"

#include "Tinyquarter/AgentIcon/FlippedRect.hpp"
#include "Tinyquarter/AgentIcon/PngData.hpp"

#include <array>

#include <QPainter>

namespace glim::app {
namespace {

const QRect badgeRect(2, 10, 12, 15);
// Image numbers within the file, in playing order. Number 5 appears twice so that the cycle swings
// back instead of jumping from 7 to 3.
constexpr std::array<int, 4> workingImages = {3, 5, 7, 5};
// At 39 by 45 this is exactly three times recoverySize, so unsmoothed scaling takes one pixel from
// each 3 by 3 block.
const QRect recoveryCut(6, 30, 39, 45);
const QSize recoverySize(13, 15);

}  // namespace

std::optional<QImage> AgentIconRenderer::badgeCrop(const QImage& image) {
    // These limits are the far edges of badgeRect, 2 + 12 and 10 + 15. Without them cropped would
    // clip the rectangle and hand back a smaller badge.
    if (image.width() < 14 || image.height() < 25) return std::nullopt;
    return cropped(image, badgeRect);
}

std::optional<PixelImage> AgentIconRenderer::statusImage(const std::string& clip) {
    const auto frame = firstFrame(clip, std::nullopt);
    if (!frame) return std::nullopt;
    const auto badge = badgeCrop(*frame);
    if (!badge) return std::nullopt;
    return PixelImage::fromImage(*badge);
}

std::vector<PixelImage> AgentIconRenderer::badgeFrames(GlyphState state) {
    switch (state) {
        case GlyphState::quiet:
            return {};
        case GlyphState::blocked:
        case GlyphState::errored: {
            const auto still =
                statusImage(state == GlyphState::blocked ? "status/needs-approval" : "status/errored");
            return still ? std::vector<PixelImage>{*still} : std::vector<PixelImage>{};
        }
        case GlyphState::working:
            break;
    }
    if (workingBadges_) return *workingBadges_;
    const auto animation = manifest_.animations.find("status/working");
    if (animation == manifest_.animations.end()) return {};
    const auto sheet = manifest_.sheets.find(animation->second.sheet);
    if (sheet == manifest_.sheets.end()) return {};
    const std::optional<std::string> path = filePath(sheet->second.path);
    // The returns up to the image count leave workingBadges_ unset, so a later call looks again.
    if (!path) return {};
    const int count = files_->imageCount(*path);
    if (count == 0) return {};
    std::vector<PixelImage> frames;
    for (const int index : workingImages) {
        // A shorter file loses frames rather than failing: with 6 images, number 7 is skipped and
        // the cycle is 3, 5, 5.
        if (index >= count) continue;
        const auto image = files_->image(*path, index);
        if (!image) continue;
        if (const auto badge = badgeCrop(*image)) frames.push_back(PixelImage::fromImage(*badge));
    }
    workingBadges_ = frames;
    return frames;
}

std::vector<PixelImage> AgentIconRenderer::sleepingBadgeFrames() {
    if (sleepingBadges_) return *sleepingBadges_;
    std::vector<PixelImage> frames;
    for (QImage& frame : clipFrames("status/sleeping", std::nullopt))
        frames.push_back(PixelImage::fromImage(std::move(frame)));
    // An empty result is stored as well, so missing sleeping art is not looked up again.
    sleepingBadges_ = frames;
    return frames;
}

std::vector<PixelImage> AgentIconRenderer::recoveryBadgeFrames() {
    if (recoveryBadges_) return *recoveryBadges_;
    // Remembered before any work, so a failure is not tried again.
    recoveryBadges_.emplace();
    const auto animation = manifest_.animations.find("status/recovery");
    if (animation == manifest_.animations.end()) return {};
    const auto sheet = manifest_.sheets.find(animation->second.sheet);
    // The frame size is checked because recoveryCut is measured on a 48 by 96 frame, where it ends
    // at x 45 and y 75.
    if (sheet == manifest_.sheets.end() || sheet->second.frameWidth != 48 || sheet->second.frameHeight != 96)
        return {};
    const std::optional<std::string> path = filePath(sheet->second.path);
    if (!path) return {};
    const int count = files_->imageCount(*path);
    std::vector<PixelImage> frames;
    // Runs backwards so that the file's last image becomes frame 0. With 11 readable images, step
    // 0 of the recovery timer shows image 10 and step 10 shows image 0.
    for (int index = count - 1; index >= 0; --index) {
        const auto image = files_->image(*path, index);
        if (!image) continue;
        const auto cut = cropped(*image, recoveryCut);
        // A smaller image gives a clipped cut, which would be stretched out of shape by the
        // scaling, so it is dropped.
        if (!cut || cut->size() != recoveryCut.size()) continue;
        frames.push_back(
            PixelImage::fromImage(cut->scaled(recoverySize, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    }
    recoveryBadges_ = frames;
    return frames;
}

std::vector<PixelImage> AgentIconRenderer::unwatchedBadge() {
    std::vector<QImage> frames = clipFrames("status/unwatched", std::nullopt);
    if (frames.empty()) return {};
    return {PixelImage::fromImage(std::move(frames.front()))};
}

std::optional<PixelImage> AgentIconRenderer::stateBadge(PortraitState state) {
    switch (state) {
        case PortraitState::idle: {
            const auto frames = sleepingBadgeFrames();
            if (frames.empty()) return std::nullopt;
            return frames.front();
        }
        case PortraitState::working: {
            const auto frames = badgeFrames(GlyphState::working);
            // The third frame stands for work in a still picture, image 7 when all four were read;
            // a shorter set falls back to its first frame.
            if (frames.size() >= 3) return frames[2];
            if (frames.empty()) return std::nullopt;
            return frames.front();
        }
        case PortraitState::needsYou:
            return statusImage("status/needs-approval");
        case PortraitState::errored:
            return statusImage("status/errored");
        case PortraitState::finished:
            return statusImage("status/quiet");
    }
    return std::nullopt;
}

std::optional<PixelImage> AgentIconRenderer::eventBadge(IslandEvent event) {
    switch (event) {
        case IslandEvent::approval:
            return statusImage("status/needs-approval");
        case IslandEvent::input:
            return statusImage("status/needs-input");
        case IslandEvent::error:
            return statusImage("status/errored");
        case IslandEvent::completed:
            return statusImage("status/quiet");
        case IslandEvent::started:
            return stateBadge(PortraitState::working);
    }
    return std::nullopt;
}

// Encodes the cut badge as PNG bytes. Events other than input share the approval badge.
std::optional<QByteArray> AgentIconRenderer::activityBadgePNG(IslandEvent event) {
    const auto frame = firstFrame(
        event == IslandEvent::input ? "status/needs-input" : "status/needs-approval", std::nullopt);
    if (!frame) return std::nullopt;
    const auto badge = badgeCrop(*frame);
    if (!badge) return std::nullopt;
    return encodedPng(*badge);
}

std::optional<PixelImage> AgentIconRenderer::statusGlyphFrame(GlyphState state, std::size_t counter) {
    std::optional<PixelImage> frame;
    if (state == GlyphState::quiet) {
        frame = statusImage("status/quiet");
    } else {
        const auto frames = badgeFrames(state);
        // The counter may grow freely because the remainder wraps it: with 4 frames, counter 6
        // picks frame 2. The empty check guards the division.
        if (!frames.empty()) frame = frames[counter % frames.size()];
    }
    if (!frame) return std::nullopt;
    const QRectF target = flippedRect(QRectF(2, 1, 14, 16), 18);
    // The frame is captured by value, so the new image does not depend on this function's locals.
    return PixelImage(QSize(18, 18),
                      [frame = *frame, target](QPainter& painter) { frame.draw(painter, target); });
}

// Returns the clip's first frame at its full cell size, without the badge cut.
std::optional<PixelImage> AgentIconRenderer::clipImage(const std::string& clip) {
    std::vector<QImage> frames = clipFrames(clip, std::nullopt);
    if (frames.empty()) return std::nullopt;
    return PixelImage::fromImage(std::move(frames.front()));
}

}  // namespace glim::app
