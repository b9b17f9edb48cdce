/*
 * Paints a round dot from a colour and a separate alpha, and asks for a repaint only when either
 * changes.
 */
#include "Tinyquarter/SessionCardView/SessionCardDotView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QPainter>

namespace glim::app {

SessionCardDotView::SessionCardDotView(QWidget* parent)
    : QWidget(parent), colour_(palette::secondaryLabel().in(this)) {
    setFixedSize(diameter, diameter);
}

void SessionCardDotView::setColour(const QColor& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

void SessionCardDotView::setAlpha(double alpha) {
    if (alpha == alpha_) return;
    alpha_ = alpha;
    update();
}

void SessionCardDotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = colour_;
    // The alpha scales the colour's own: a colour at 0.5 with alpha 0.5 is painted at 0.25.
    fill.setAlphaF(static_cast<float>(fill.alphaF() * alpha_));
    painter.setBrush(fill);
    // The half-pixel inset keeps the smoothed edge inside the widget, so the circle is 7 wide in
    // 8.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace glim::app
