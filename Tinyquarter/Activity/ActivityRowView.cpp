/*
 * Makes a plain widget act as a button: enter and leave events switch a hover flag and ask for a
 * repaint, paintEvent fills a faint rounded plate while the flag is set, and a left press runs
 * onClick without waiting for the release.
 */
#include "Tinyquarter/Activity/ActivityRowView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace glim::app {

ActivityRowView::ActivityRowView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setAccessibleRole(*this, QAccessible::Button);
}

void ActivityRowView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovering_ = true;
    update();
}

void ActivityRowView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    update();
}

void ActivityRowView::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to QWidget, which ignores the event, so a parent widget can still handle
    // it.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    // The action may discard this row: nothing of it is touched afterwards.
    if (const std::function<void()> action = onClick) action();
}

void ActivityRowView::paintEvent(QPaintEvent*) {
    if (!hovering_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette::label().in(this);
    fill.setAlphaF(0.06f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(shape, fill);
}

}  // namespace glim::app
