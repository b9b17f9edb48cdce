/*
 * Strokes a dashed rounded outline just inside the widget and leaves the interior unfilled.
 */
#include "Tinyquarter/ScriptReader/ReaderDashedView.hpp"

#include "Tinyquarter/ScriptReader/ReaderColours.hpp"

#include <QPainter>
#include <QPainterPath>

namespace glim::app {

void ReaderDashedView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(readerColour(0xE8A33D, 0.5), 1);
    // Qt counts dashes in pen widths, so a pen of 1 makes them 3 pixels.
    pen.setDashPattern({3, 3});
    painter.setPen(pen);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.drawPath(path);
}

}  // namespace glim::app
