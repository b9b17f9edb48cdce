/*
 * Paints a translucent rounded frame over a widget's whole area, fill first so that the stroke
 * stays visible on top.
 */
#include "Tinyquarter/SessionPane/TonedFrame.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace glim::app {

void paintTonedFrame(QWidget& widget, const Colour& tone, double radius, double fillAlpha,
                     double strokeAlpha) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tone.in(&widget);
    QColor stroke = fill;
    fill.setAlphaF(static_cast<float>(fillAlpha));
    stroke.setAlphaF(static_cast<float>(strokeAlpha));
    QPainterPath path;
    // A pen one wide straddles its path: set in by 0.5, the straight edges cover whole pixels and
    // nothing falls outside the widget.
    path.addRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);
}

}  // namespace glim::app
