#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace glim::app {

// The coloured dot that marks an owner status in menus: an oval inscribed in `rect`.
bool drawDot(QPainter& painter, const QColor& colour, const QRectF& rect);

}  // namespace glim::app
