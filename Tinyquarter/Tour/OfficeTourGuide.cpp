/*
 * Draws the tour's guide from sprite frames loaded once in the constructor. show() sets the pose,
 * scale and lean and moves the window so the feet land on a given point; the idle timer then
 * advances the clock and asks for repaints. Painting picks a frame from that clock, so the picture
 * changes only when show() or a tick refreshes it. Hanging has no frames of its own: it reuses the
 * standing ones with raised arms painted over.
 */
#include "Tinyquarter/Tour/OfficeTourGuide.hpp"

#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"

#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>

namespace glim::app {

namespace {

// The art's sleeve and skin, for arms raised to the window edge.
const QColor sleeve(0x2D, 0x2B, 0x45);
const QColor skin(0xFF, 0xCE, 0xB2);
const QColor placeholder(0x7F, 0xD0, 0x8F);

bool running(GuidePose pose) {
    return pose == GuidePose::runningLeft || pose == GuidePose::runningRight;
}

// Falls back to the neutral variant's clip when this variant has none; the result can still be
// empty, which chosenFrames() handles.
std::vector<QImage> clip(AgentIconRenderer& renderer, const SpriteVariantID& variant,
                         const std::string& name) {
    std::vector<QImage> frames = renderer.clipFrames(variant.rawValue + "/" + name, std::nullopt);
    if (frames.empty() && variant != SpriteVariantID::neutral())
        frames = renderer.clipFrames(SpriteVariantID::neutral().rawValue + "/" + name, std::nullopt);
    return frames;
}

}  // namespace

OfficeTourGuide::OfficeTourGuide(const SpriteVariantID& variant, AgentIconRenderer* renderer,
                                 TourEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    // Every listed pose gets an entry even without a renderer, since chosenFrames() looks up
    // standing with at(), which throws on a missing key.
    for (GuidePose pose : {GuidePose::standing, GuidePose::runningLeft, GuidePose::runningRight,
                           GuidePose::sittingLeft, GuidePose::sittingRight})
        frames_[pose] = {};
    if (renderer) {
        for (const PixelImage& frame :
             renderer->idleFrames(variant, AgentIconRenderer::Style::body, std::nullopt))
            if (!frame.pixels().isNull()) frames_[GuidePose::standing].push_back(frame.pixels());
        frames_[GuidePose::runningLeft] = clip(*renderer, variant, "walk/west");
        frames_[GuidePose::runningRight] = clip(*renderer, variant, "walk/east");
        frames_[GuidePose::sittingLeft] = clip(*renderer, variant, "sit-loop/west");
        frames_[GuidePose::sittingRight] = clip(*renderer, variant, "sit-loop/east");
    }
    resize(viewWidth, viewHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName({});
}

// The feet sit 6 pixels above the view's bottom centre, the same 6 as in paintEvent: feet at (500,
// 400) put the 92 by 114 window at (454, 292).
void OfficeTourGuide::show(GuidePose pose, QPointF feet, double scale, double lean) {
    pose_ = pose;
    scale_ = scale;
    lean_ = lean;
    clock_ = environment_.uptime();
    // The view fills its panel, so the panel's origin is the view's.
    if (parentWidget())
        window()->move(static_cast<int>(std::round(feet.x() - width() / 2.0)),
                       static_cast<int>(std::round(feet.y() - (height() - 6))));
    update();
}

void OfficeTourGuide::startIdle() {
    stopIdle();
    if (environment_.reducesMotion()) return;
    // The interval is chosen from the pose at this moment, so set the pose with show() before
    // starting; a later pose change keeps the old rate until the next start.
    idle_ = environment_.timers->repeating(pose_ == GuidePose::hanging ? 0.08 : 0.22, [this] {
        if (!isVisible()) return;
        clock_ = environment_.uptime();
        update();
    });
}

void OfficeTourGuide::stopIdle() {
    idle_.reset();
}

const std::vector<QImage>& OfficeTourGuide::chosenFrames() const {
    const auto found = frames_.find(pose_);
    if (found != frames_.end() && !found->second.empty()) return found->second;
    return frames_.at(GuidePose::standing);
}

std::optional<std::size_t> OfficeTourGuide::frameIndex() const {
    const std::vector<QImage>& frames = chosenFrames();
    if (frames.empty()) return std::nullopt;
    const double interval = running(pose_) ? 0.09 : 0.22;
    // Frames follow elapsed time rather than a tick count: at clock 1.0 a running pose is on step
    // 11, which is frame 3 of a four-frame clip.
    return static_cast<std::size_t>(std::floor(clock_ / interval)) % frames.size();
}

void OfficeTourGuide::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const bool hanging = pose_ == GuidePose::hanging;
    // Swings about 5 degrees to each side. Reduced motion drops the sway but keeps the lean.
    const double sway = hanging && !environment_.reducesMotion() ? std::sin(clock_ * 3.8) * 0.088 : 0;
    // Sprite units, y up from the feet, turned about the feet or, hanging, about the hands.
    painter.translate(width() / 2.0, height() - 6.0);
    // The negative y scale turns the axis upwards, so a positive angle leans counter-clockwise on
    // screen.
    painter.scale(scale_, -scale_);
    // Moves the pivot to the origin before the rotation and back after it; 24 is the top of the
    // hands painted below, so they stay put while the body swings. The -8 centres the 16-unit
    // sprite.
    painter.translate(0, hanging ? 24 : 0);
    painter.rotate((sway + lean_) * 180 / std::numbers::pi);
    painter.translate(-8, hanging ? -24 : 0);

    const std::vector<QImage>& frames = chosenFrames();
    if (frames.empty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(placeholder);
        painter.drawEllipse(QRectF(0, 0, 16, 16));
        return;
    }
    const QImage& frame = frames[*frameIndex()];
    const auto drawFrame = [&] {
        painter.save();
        // Undoes the upward y axis for the image, which would otherwise be drawn upside down.
        painter.translate(0, 32);
        painter.scale(1, -1);
        painter.drawImage(QRectF(0, 0, 16, 32), frame);
        painter.restore();
    };
    if (!hanging) {
        drawFrame();
        return;
    }
    painter.save();
    QPainterPath body;
    body.setFillRule(Qt::WindingFill);
    // Below y 10 the clip drops two units on either side of the sprite, leaving the full width
    // above.
    body.addRect(0, 10, 16, 22);
    body.addRect(2, 0, 12, 10);
    painter.setClipPath(body);
    drawFrame();
    painter.restore();
    // Painted after the clip is restored, as the sleeves reach into the cut-away strip at y 9. The
    // hands come last because they lie over the sleeves.
    painter.fillRect(QRectF(0, 9, 3, 16), sleeve);
    painter.fillRect(QRectF(13, 9, 3, 16), sleeve);
    painter.fillRect(QRectF(0, 22, 3, 2), skin);
    painter.fillRect(QRectF(13, 22, 3, 2), skin);
}

}  // namespace glim::app
