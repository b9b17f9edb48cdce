/*
 * Paints the selection behind a request row and passes mouse presses to onClick; the selection is
 * fixed at construction.
 */
#include "Tinyquarter/QueuePopover/Common/QueueRowView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QMouseEvent>
#include <QPainter>

namespace glim::app {

QueueRowView::QueueRowView(bool selected, QWidget* parent) : QWidget(parent), selected_(selected) {
    setObjectName(QStringLiteral("queue-request-row"));
    setFocusPolicy(Qt::NoFocus);
}

void QueueRowView::paintEvent(QPaintEvent*) {
    if (!selected_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Resolved for this widget at each paint and not stored, then made faint through its alpha.
    QColor fill = palette::label().in(this);
    fill.setAlphaF(0.06);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    painter.setBrush(palette::selectionMark().in(this));
    painter.drawRect(QRectF(0, 2, 2, height() - 4));
}

void QueueRowView::mousePressEvent(QMouseEvent* event) {
    // Accepting keeps the press from going on to the parent widget, even when no onClick is set.
    event->accept();
    if (onClick) onClick();
}

}  // namespace glim::app
