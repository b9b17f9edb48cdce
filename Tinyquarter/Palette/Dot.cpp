/*
 * Fills a borderless ellipse and restores the painter's previous pen and brush; the result is true
 * on every path.
 */
#include "Tinyquarter/Palette/Dot.hpp"

#include <QPainter>

namespace glim::app {

bool drawDot(QPainter& painter, const QColor& colour, const QRectF& rect) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(rect);
    painter.restore();
    return true;
}

}  // namespace glim::app
