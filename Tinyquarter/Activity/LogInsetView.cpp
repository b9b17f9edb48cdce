/*
 * Paints an antialiased rounded rectangle of radius 5 in the code background colour; the text on
 * top comes from child labels.
 */
#include "Tinyquarter/Activity/LogInsetView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace glim::app {

void LogInsetView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(shape, palette::codeBackground().in(this));
}

}  // namespace glim::app
