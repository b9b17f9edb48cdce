#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace glim::app {

// Whether a control that takes the keyboard shows that it has it: it holds the focus of the
// active window.
bool showsFocusRing(const QWidget& widget);

// The ring such a control draws round `shape` (its own rounded outline) while it has the
// keyboard: 1.5 points of `colour`, the accent unless the control is filled with it.
void drawFocusRing(QPainter& painter, const QRectF& shape, double radius, const QColor& colour);

}  // namespace glim::app
