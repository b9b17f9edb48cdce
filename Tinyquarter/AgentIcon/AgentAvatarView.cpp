/*
 * Builds an agent's avatar in the constructor and then merely steps its badge. The constructor
 * picks the badge frames, sets the fixed size and the y-up rectangles, fetches the character and
 * adds the watcher's badge as a child widget. Showing the widget starts a timer when the badge has
 * a cycle, and hiding it drops the timer. A tick passes through advanceBadge to showFrame, which
 * stores the index that paintEvent draws and asks for a repaint. Rectangles are kept y-up and
 * flipped against the widget's height where they meet Qt.
 */
#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"

#include "Tinyquarter/AgentIcon/FlippedRect.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <QPainter>

namespace glim::app {
namespace {

using Style = AgentIconRenderer::Style;

// The awake working cycle shows frames 0, 1, 2, 2, 3; shorter art shows its last frame instead.
constexpr std::array<std::size_t, 5> workingCycle = {0, 1, 2, 2, 3};

// Being unwatched outranks sleeping, and sleeping outranks the state, in the same order as the
// constructor picks badges.
QString stateWord(const AgentAvatarView::Look& look) {
    if (look.unwatched) return QStringLiteral("not watched");
    if (look.sleeping) return QStringLiteral("sleeping");
    switch (look.state) {
        case GlyphState::quiet:
            return QStringLiteral("quiet");
        case GlyphState::working:
            return QStringLiteral("working");
        case GlyphState::blocked:
            return QStringLiteral("needs approval");
        case GlyphState::errored:
            return QStringLiteral("errored");
    }
    return {};
}

}  // namespace

// Spreads steps 0 to 10 evenly over the frames and rounds to the nearest. With 8 frames, step 5
// gives 3.5 and so index 4, and step 10 gives 7. Steps outside the range are clamped, and the zero
// check must come first because frames - 1 would wrap around.
std::optional<std::size_t> AgentAvatarView::recoveryFrameIndex(std::optional<int> step, std::size_t frames) {
    if (!step || frames == 0) return std::nullopt;
    const int clamped = std::clamp(*step, 0, 10);
    const auto last = static_cast<double>(frames - 1);
    return std::min(frames - 1, static_cast<std::size_t>(std::lround(clamped / 10.0 * last)));
}

QString AgentAvatarView::accessibleLabel(const Look& look) {
    QStringList parts{QString::fromStdString(look.variant.rawValue) + QStringLiteral(", ") + stateWord(look)};
    if (look.recovery) parts.push_back(QString::fromStdString(look.recovery->label));
    if (look.watch) parts.push_back(QStringLiteral("Watched by ") + QString::fromStdString(look.watch->name));
    return parts.join(QStringLiteral(", "));
}

AgentAvatarView::AgentAvatarView(AgentIconRenderer& renderer, Look look, desktop::UiTimers& timers,
                                 QWidget* parent)
    : QWidget(parent), look_(std::move(look)), timers_(timers) {
    // Stays empty when there is no mark, no step or no recovery art, and the badge choice below
    // then falls through to sleeping or the state.
    std::optional<PixelImage> recoveryFrame;
    if (look_.recovery) {
        const auto frames = renderer.recoveryBadgeFrames();
        if (const auto index = recoveryFrameIndex(look_.recovery->timerStep, frames.size()))
            recoveryFrame = frames[*index];
    }
    if (look_.unwatched) {
        badgeFrames_ = renderer.unwatchedBadge();
    } else if (recoveryFrame) {
        badgeFrames_ = {*recoveryFrame};
    } else if (look_.sleeping) {
        badgeFrames_ = renderer.sleepingBadgeFrames();
    } else {
        badgeFrames_ = renderer.badgeFrames(look_.state);
    }

    const bool head = look_.style == Style::head;
    // The size has to be set before the watcher's badge is added, because addWatchBadge flips its
    // rectangle against this widget's height.
    setFixedSize(head ? QSize(40, 34) : QSize(48, 68));
    characterFrame_ = head ? QRectF(0, 1, 32, 32) : QRectF(0, 2, 32, 64);
    if (head) {
        badgeFrame_ = look_.unwatched ? QRectF(22, 18, 16, 16)
                      : recoveryFrame ? QRectF(24, 15, 13, 15)
                                      : QRectF(22, 11.5, 18, 22.5);
    } else {
        badgeFrame_ = look_.sleeping ? QRectF(26, 44, 24, 24) : QRectF(28, 43, 20, 25);
    }

    characterImage_ = renderer.character(look_.variant, look_.style, look_.sleeping, look_.model);
    // Greyed after the lookup, on a separate picture, so the coloured character held in the
    // renderer's cache is left alone.
    if (look_.unwatched && characterImage_) characterImage_ = renderer.greyscale(*characterImage_);
    // A set shown_ means badgeFrames_ has a frame at that index; paintEvent indexes the vector on
    // that promise.
    if (!badgeFrames_.empty()) shown_ = 0;
    watchBadge_ =
        addWatchBadge(renderer, look_.watch, *this, characterFrame_, palette::windowBackground().in(this));

    if (look_.recovery) setToolTip(QString::fromStdString(look_.recovery->label));
    setAccessibleRole(*this, QAccessible::Graphic);
    setAccessibleName(accessibleLabel(look_));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void AgentAvatarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (characterImage_) characterImage_->draw(painter, flippedRect(characterFrame_, height()));
    if (shown_) badgeFrames_[*shown_].draw(painter, flippedRect(badgeFrame_, height()));
}

void AgentAvatarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restartBadgeTimer();
}

void AgentAvatarView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.reset();
    frameIndex_ = 0;
}

void AgentAvatarView::restartBadgeTimer() {
    timer_.reset();
    frameIndex_ = 0;
    // A single frame has nothing to cycle through, which also keeps unwatched and recovery badges
    // still even if the agent is sleeping or working.
    if (!isVisible() || badgeFrames_.size() < 2) return;
    double interval = 0;
    if (look_.sleeping) {
        interval = 0.8;
    } else if (look_.state == GlyphState::working) {
        interval = 0.3;
    } else {
        return;
    }
    timer_ = timers_.repeating(interval, [this] { advanceBadge(); });
}

void AgentAvatarView::advanceBadge() {
    if (look_.sleeping) {
        frameIndex_ = (frameIndex_ + 1) % badgeFrames_.size();
        showFrame(frameIndex_);
        return;
    }
    // Walks the positions of workingCycle, not the frames themselves. With two frames the cycle 0,
    // 1, 2, 2, 3 is capped to 0, 1, 1, 1, 1.
    frameIndex_ = (frameIndex_ + 1) % workingCycle.size();
    showFrame(std::min(workingCycle[frameIndex_], badgeFrames_.size() - 1));
}

void AgentAvatarView::showFrame(std::size_t index) {
    shown_ = index;
    // Only the badge steps; the character under it stays as painted.
    update(flippedRect(badgeFrame_, height()).toAlignedRect());
}

WatchBadgeImageView* addWatchBadge(AgentIconRenderer& renderer, const std::optional<WatchBadge>& watch,
                                   QWidget& view, const QRectF& rect, const QColor& background) {
    if (!watch) return nullptr;
    const auto image = renderer.watchBadgeImage(*watch, background);
    if (!image) return nullptr;
    // For a 32 wide head at y 1 the side is 19 and the offset 14, so the badge starts at x 18. Its
    // y would be 1 - 19 + 14 = -4 and is raised to 0 to stay inside the view.
    const int side = static_cast<int>(std::lround(0.6 * rect.width()));
    const int offset = static_cast<int>(std::lround(0.75 * side));
    const QRectF frame(rect.right() - offset, std::max(0.0, rect.top() - side + offset), side, side);
    auto* badge = new WatchBadgeImageView(&view);
    badge->setImage(*image);
    badge->setGeometry(flippedRect(frame, view.height()).toRect());
    badge->setAccessibleName(QStringLiteral("Watched by ") + QString::fromStdString(watch->name));
    badge->setProperty("glimYUpFrame", frame);
    return badge;
}

}  // namespace glim::app
