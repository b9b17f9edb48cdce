/*
 * Fills and strokes a single path, set 1 inside the rectangle because half of the 2 wide border
 * falls outside the path, and gives the painter back as it came.
 */
#include "Tinyquarter/Widgets/PaneBox.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace glim::app {

void drawPaneBox(QPainter& painter, const QRectF& rect, const QWidget* widget) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath box;
    box.addRoundedRect(rect.adjusted(1, 1, -1, -1), 8, 8);
    painter.fillPath(box, palette::pixelPaper().in(widget));
    painter.setPen(QPen(palette::pixelShade().in(widget), 2));
    painter.drawPath(box);
    painter.restore();
}

}  // namespace glim::app
