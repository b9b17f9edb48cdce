/*
 * Draws a filled, outlined rounded box, either as a widget of its own or, through the static
 * `paint`, on another widget's surface.
 */
#include "Tinyquarter/ScriptReader/ReaderBox.hpp"

#include <QPainter>
#include <QPainterPath>

namespace glim::app {

ReaderBox::ReaderBox(QWidget* parent, QRect frame, QColor fill, QColor border, double borderWidth,
                     double radius)
    : QWidget(parent), fill_(fill), border_(border), borderWidth_(borderWidth), radius_(radius) {
    setGeometry(frame);
}

void ReaderBox::paint(QWidget& widget, const QColor& fill, const QColor& border, double borderWidth,
                      double radius) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen straddles its path, so half the border falls outside it: a border of 2 needs the path
    // 1 further in to escape clipping.
    const double inset = borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(widget.rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.fillPath(path, fill);
    if (borderWidth <= 0) return;
    painter.setPen(QPen(border, borderWidth));
    painter.drawPath(path);
}

void ReaderBox::paintEvent(QPaintEvent*) {
    paint(*this, fill_, border_, borderWidth_, radius_);
}

}  // namespace glim::app
