/*
 * Paints an optional image at a given opacity over a see-through widget that takes no keyboard
 * focus; the setters store the value and schedule the repaint that draws it.
 */
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"

#include "Tinyquarter/Widgets/Accessibility.hpp"

#include <QPainter>

namespace glim::app {

PixelImageView::PixelImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(*this, QAccessible::Graphic);
}

void PixelImageView::setImage(std::optional<PixelImage> image) {
    // An equal image, or none after none, costs no repaint.
    if (image == image_) return;
    image_ = std::move(image);
    update();
}

void PixelImageView::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void PixelImageView::paintEvent(QPaintEvent*) {
    // With no image nothing is painted, and whatever lies behind shows through.
    if (!image_) return;
    QPainter painter(this);
    image_->draw(painter, QRectF(rect()), opacity_);
}

WatchBadgeImageView::WatchBadgeImageView(QWidget* parent) : PixelImageView(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace glim::app
