/*
 * The outline is drawn 0.75 inside the shape, half the pen's width, so the stroke's outer edge
 * meets the shape's bounds and is not cut off at the widget's edge.
 */
#include "Tinyquarter/Widgets/FocusRing.hpp"

#include <QPainter>
#include <QWidget>

namespace glim::app {

bool showsFocusRing(const QWidget& widget) {
    return widget.hasFocus() && widget.isActiveWindow();
}

void drawFocusRing(QPainter& painter, const QRectF& shape, double radius, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1.5));
    painter.drawRoundedRect(shape.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter.restore();
}

}  // namespace glim::app
