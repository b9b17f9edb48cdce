#include "Tinyquarter/Widgets/ActivityRowView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

namespace glim::app {

ActivityRowView::ActivityRowView(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // Assistive tools press through click(); the mouse calls onClick itself on the press.
    connect(this, &QAbstractButton::clicked, this, [this] { runAction(); });
}

QSize ActivityRowView::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize(0, 0);
}

QSize ActivityRowView::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

void ActivityRowView::paintEvent(QPaintEvent*) {
    if (!hovering_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette::label().in(this);
    fill.setAlphaF(0.06f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
}

void ActivityRowView::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void ActivityRowView::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void ActivityRowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    runAction();
}

void ActivityRowView::runAction() {
    // The action may discard this row: it runs from a copy and nothing of the row is touched after.
    if (const std::function<void()> action = onClick) action();
}

void ActivityRowView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void ActivityRowView::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    update();
}

}  // namespace glim::app
