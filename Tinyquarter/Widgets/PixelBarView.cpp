/*
 * Holds what a meter shows and repaints it when that changes. indeterminate_ selects the mode:
 * while it has a colour, paintEvent draws the sliding block and ignores parts_ and capacity_.
 * restartAnimation decides whether the timer runs, from visibility, mode and reduce motion, so it
 * is called after a mode change and on show.
 */
#include "Tinyquarter/Widgets/PixelBarView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"

#include <chrono>
#include <cmath>

#include <QPainter>
#include <QRegion>

namespace glim::app {
namespace {

// A steady clock keeps the block from jumping when the system time is changed.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

PixelBarView::PixelBarView(pixelbar::Metrics metrics, desktop::UiTimers& timers,
                           std::function<double()> uptime, QWidget* parent)
    : QWidget(parent),
      metrics_(metrics),
      timers_(timers),
      uptime_(uptime ? std::move(uptime) : monotonicSeconds) {
    setFixedHeight(static_cast<int>(std::ceil(metrics_.height())));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleRole(*this, QAccessible::Graphic);
}

void PixelBarView::setParts(std::vector<pixelbar::Part> parts) {
    if (parts == parts_) return;
    parts_ = std::move(parts);
    update();
}

void PixelBarView::setCapacity(std::optional<double> capacity) {
    if (capacity == capacity_) return;
    capacity_ = capacity;
    update();
}

void PixelBarView::setFraction(double fraction, const QColor& colour) {
    // The mode is cleared before restartAnimation, which would otherwise start the timer again.
    indeterminate_.reset();
    setAccessibleRole(*this, QAccessible::Graphic);
    restartAnimation();
    setCapacity(1.0);
    // Fractions are limited to 0 through 1, with NaN and infinity shown as 0: 1.7 fills the bar.
    const double clamped = !std::isfinite(fraction) || fraction <= 0 ? 0.0 : std::min(fraction, 1.0);
    setParts({{clamped, colour}});
    // The setters return early on equal values, so returning from the indeterminate mode to the
    // same fraction needs this repaint.
    update();
}

void PixelBarView::showIndeterminate(const QColor& colour) {
    indeterminate_ = colour;
    setAccessibleRole(*this, QAccessible::ProgressBar);
    restartAnimation();
    update();
}

void PixelBarView::restartAnimation() {
    animation_.reset();
    // The phase is refreshed even if no timer follows, so that a still block is painted in the
    // middle.
    phase_ = currentPhase();
    if (!isVisible() || !indeterminate_ || desktop::appearanceFor(this).reduceMotion) return;
    animation_ = timers_.repeating(0.12, [this] { stepIndeterminate(); });
}

void PixelBarView::stepIndeterminate() {
    // The aligned rectangles round outwards, so fractional edges are repainted as well.
    const QRect before = pixelbar::indeterminateBlock(phase_, rect(), metrics_).toAlignedRect();
    phase_ = currentPhase();
    update(QRegion(before) | pixelbar::indeterminateBlock(phase_, rect(), metrics_).toAlignedRect());
}

double PixelBarView::currentPhase() const {
    return pixelbar::indeterminatePhase(uptime_(), desktop::appearanceFor(this).reduceMotion);
}

QSize PixelBarView::sizeHint() const {
    return {0, static_cast<int>(std::ceil(metrics_.height()))};
}

QSize PixelBarView::minimumSizeHint() const {
    return sizeHint();
}

void PixelBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restartAnimation();
}

void PixelBarView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden bar needs no steps; showEvent starts them again if the mode still calls for them.
    animation_.reset();
}

void PixelBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor track = palette::barTrack().in(this);
    if (indeterminate_) {
        pixelbar::drawIndeterminate(painter, *indeterminate_, phase_, rect(), metrics_, track);
    } else {
        pixelbar::draw(painter, parts_, capacity_, rect(), metrics_, track);
    }
}

}  // namespace glim::app
