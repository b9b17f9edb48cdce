#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace glim::app {

// The rounded paper box behind menus, speech bubbles and dialogue boxes.
void drawPaneBox(QPainter& painter, const QRectF& rect, const QWidget* widget);

}  // namespace glim::app
