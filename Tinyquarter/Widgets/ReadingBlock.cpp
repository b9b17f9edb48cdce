/*
 * Paints nothing but a focus ring, and repaints on each gain or loss of focus because whether the
 * ring shows is decided only while painting.
 */
#include "Tinyquarter/Widgets/ReadingBlock.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/FocusRing.hpp"

#include <QPainter>

namespace glim::app {

ReadingBlock::ReadingBlock(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
}

void ReadingBlock::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ReadingBlock::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ReadingBlock::paintEvent(QPaintEvent*) {
    if (!showsFocusRing(*this)) return;
    QPainter painter(this);
    drawFocusRing(painter, QRectF(rect()), 8, palette::accent().in(this));
}

}  // namespace glim::app
