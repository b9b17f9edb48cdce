#include "Tinyquarter/Widgets/TintedBox.hpp"

#include <QPainter>

namespace glim::app {

TintedBox::TintedBox(const Colour* fill, double fillOpacity, const Colour* border, QWidget* parent)
    : QWidget(parent), fill_(fill), fillOpacity_(fillOpacity), border_(border) {}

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
    if (border_)
        painter.setPen(QPen(border_->in(this), 1));
    else
        painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace glim::app
