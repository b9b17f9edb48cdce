/*
 * Paints one antialiased rounded rectangle, asking each colour for its value at every paint
 * instead of storing it. The colours are kept as plain pointers that must outlive the box, and a
 * null one leaves out the fill or the stroke.
 */
#include "Tinyquarter/Widgets/TintedBox.hpp"

#include <QPainter>

namespace glim::app {

TintedBox::TintedBox(const Colour* fill, double fillOpacity, const Colour* border, QWidget* parent)
    : QWidget(parent), fill_(fill), fillOpacity_(fillOpacity), border_(border) {}

void TintedBox::setBorderOpacity(double opacity) {
    borderOpacity_ = opacity;
    update();
}

void TintedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill_) {
        QColor fill = fill_->in(this);
        fill.setAlphaF(static_cast<float>(fill.alphaF() * fillOpacity_));
        painter.setBrush(fill);
    } else {
        painter.setBrush(Qt::NoBrush);
    }
    if (border_) {
        QColor border = border_->in(this);
        border.setAlphaF(static_cast<float>(border.alphaF() * borderOpacity_));
        painter.setPen(QPen(border, 1));
    } else {
        painter.setPen(Qt::NoPen);
    }
    // A one-pixel pen is centred on the path, so the half-pixel inset puts the stroke on whole
    // pixels: in a box 100 wide the path runs from 0.5 to 99.5 and the stroke covers pixels 0 to
    // 99.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace glim::app
