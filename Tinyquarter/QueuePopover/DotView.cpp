/*
 * Paints one antialiased dot in a fixed 8 by 8 widget that takes no focus.
 */
#include "Tinyquarter/QueuePopover/DotView.hpp"

#include "Tinyquarter/Palette/Dot.hpp"

#include <QPainter>

namespace glim::app {

DotView::DotView(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setFixedSize(8, 8);
    setFocusPolicy(Qt::NoFocus);
}

void DotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset turns 8 by 8 into 7 by 7.
    drawDot(painter, colour_, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace glim::app
