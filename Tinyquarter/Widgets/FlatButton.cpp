/*
 * Lets the style paint the button as usual, then draws the accent ring on top of it, so the ring
 * shows only while the button holds the active window's focus.
 */
#include "Tinyquarter/Widgets/FlatButton.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/FocusRing.hpp"

#include <QPainter>

namespace glim::app {

FlatButton::FlatButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFlat(true);
}

void FlatButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!showsFocusRing(*this)) return;
    QPainter painter(this);
    drawFocusRing(painter, QRectF(rect()), 4, palette::accent().in(this));
}

}  // namespace glim::app
