/*
 * Chooses every image for one session card during construction, then only times and paints them.
 * The constructor settles the floor tiles, the character's frames and the sleep bubble, and flags
 * what may move. Showing the widget starts the timers those flags ask for and hiding it stops
 * them; their callbacks change just the tick or the hop and request a repaint.
 */
#include "Tinyquarter/Pane/PanePortraitView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimScene/Layout/OfficeLayout.hpp"
#include "Tinyquarter/AgentIcon/FlippedRect.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"

#include <QPainter>
#include <QPainterPath>

namespace glim::app {
namespace {

constexpr int portraitWidth = 56;
constexpr int portraitHeight = 80;
constexpr double scale = 3;
constexpr std::uint32_t backdrop = 0x4B443D;
// Measured from the bottom left with y upwards, and flipped when drawn. The character spans y 6 to
// 102 in a portrait 80 high, so its top 22 points are cut off; its middle, 4 + 48 / 2 = 28, is the
// portrait's.
const QRectF characterFrame(4, 6, 48, 96);
const QRectF bubbleFrame(38, 62, 16, 16);

}  // namespace

// A recorded card is finished whatever its glyph says. A quiet session that is not asleep has no
// state, so callers must handle an empty result.
std::optional<PortraitState> PanePortraitView::state(const PortraitCard& card) {
    if (card.isRecorded) return PortraitState::finished;
    switch (card.glyph) {
        case GlyphState::working:
            return PortraitState::working;
        case GlyphState::blocked:
            return PortraitState::needsYou;
        case GlyphState::errored:
            return PortraitState::errored;
        case GlyphState::quiet:
            return card.sleeping ? std::optional(PortraitState::idle) : std::nullopt;
    }
    return std::nullopt;
}

QString PanePortraitView::stateWord(PortraitState state) {
    switch (state) {
        case PortraitState::idle:
            return QStringLiteral("idle");
        case PortraitState::working:
            return QStringLiteral("working");
        case PortraitState::needsYou:
            return QStringLiteral("needs you");
        case PortraitState::errored:
            return QStringLiteral("errored");
        case PortraitState::finished:
            return QStringLiteral("finished");
    }
    return {};
}

scene::FloorPatch PanePortraitView::standardFloor() {
    // At three times the scale the reaches become 28, 28, 74 and 6 points, which fill the portrait
    // exactly: 56 across and 80 down.
    return scene::OfficeLayout::standard().floorPatch({74, 279}, 28.0 / 3, 28.0 / 3, 74.0 / 3, 2);
}

PanePortraitView::PanePortraitView(const PortraitCard& card, AgentIconRenderer& renderer,
                                   std::optional<scene::FloorPatch> floor, desktop::UiTimers& timers,
                                   QWidget* parent)
    : QWidget(parent), timers_(timers), floor_(floor ? std::move(*floor) : standardFloor()) {
    for (const auto& row : floor_.tiles) {
        std::vector<std::optional<PixelImage>> images;
        // A tile without an image keeps its empty place, so that the index still gives the column
        // when painting.
        for (const std::string& name : row) images.push_back(renderer.tileImage(name));
        tiles_.push_back(std::move(images));
    }
    pulsesOnSend_ = card.recovery && card.recovery->isSending;
    isRecovering_ = card.recovery && card.recovery->isWaiting;
    setFixedSize(portraitWidth, portraitHeight);
    // A live blocked session gets the loop even while a recovery waits; any other card gets one
    // still. With no frame at all, the floor is painted without a character.
    if (!card.isRecorded && card.glyph == GlyphState::blocked) {
        frames_ = renderer.idleFrames(card.variant, AgentIconRenderer::Style::body, card.model);
        animates_ = frames_.size() > 1;
    } else if (auto still = renderer.character(card.variant, AgentIconRenderer::Style::body,
                                               isRecovering_ || card.sleeping, card.model)) {
        frames_ = {*still};
    }
    opacity_ = card.characterOpacity;
    if (isRecovering_) {
        const auto bubbles = renderer.sleepingBadgeFrames();
        if (!bubbles.empty()) sleepBubble_ = bubbles.front();
    }
    setAccessibleRole(*this, QAccessible::Graphic);
    QString label = QString::fromStdString(card.harnessName) + QStringLiteral(" character");
    if (isRecovering_) label += QStringLiteral(", waiting for automatic retry");
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
}

void PanePortraitView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing again drops an unfinished hop and plays the send hop anew, while tick_ carries on
    // from where it stood.
    stopTimers();
    if (pulsesOnSend_ && !desktop::appearanceFor(this).reduceMotion) {
        // One discrete hop of 3 points over 0.24 s.
        hopUp_ = timers_.once(0.12, [this] {
            hop_ = 3;
            update();
        });
        hopDown_ = timers_.once(0.24, [this] {
            hop_ = 0;
            update();
        });
    }
    if (animates_) {
        frameTimer_ = timers_.repeating(0.1, [this] {
            ++tick_;
            update();
        });
    }
}

void PanePortraitView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopTimers();
}

void PanePortraitView::stopTimers() {
    frameTimer_.reset();
    hopUp_.reset();
    hopDown_.reset();
    // Without this, a view hidden in mid-hop would keep its character raised.
    hop_ = 0;
}

void PanePortraitView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(rounded);
    painter.fillRect(rect(), fromRgb(backdrop));
    const double tile = floor_.tileSize;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        for (std::size_t j = 0; j < tiles_[i].size(); ++j) {
            if (!tiles_[i][j]) continue;
            // Puts the feet at (28, 6), the middle of the character's lower edge. Office rows
            // count downwards, hence the subtraction below; its + 1 takes the row's lower edge, so
            // a row ending at feet.y starts at y = 6.
            const double x =
                (tile * (static_cast<double>(j) + floor_.firstColumn) - floor_.feet.x) * scale + 28;
            const double y =
                (floor_.feet.y - (static_cast<double>(i) + floor_.firstRow + 1) * tile) * scale + 6;
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            tiles_[i][j]->draw(painter,
                               flippedRect(QRectF(x, y, tile * scale, tile * scale), portraitHeight));
        }
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The check also keeps the remainder from dividing by zero. With 4 frames, tick 6 shows frame
    // 2.
    if (!frames_.empty()) {
        const PixelImage& frame = frames_[tick_ % frames_.size()];
        frame.draw(painter, flippedRect(characterFrame.translated(0, hop_), portraitHeight), opacity_);
    }
    if (sleepBubble_) sleepBubble_->draw(painter, flippedRect(bubbleFrame, portraitHeight));
}

}  // namespace glim::app
