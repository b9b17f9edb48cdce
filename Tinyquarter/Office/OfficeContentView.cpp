#include "Tinyquarter/Office/OfficeContentView.hpp"

#include <QMouseEvent>
#include <QPainter>

namespace glim::app {

OfficeContentView::OfficeContentView(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

void OfficeContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void OfficeContentView::mousePressEvent(QMouseEvent* event) { drag_.press(*event, *this); }

void OfficeContentView::mouseMoveEvent(QMouseEvent* event) {
    if (windowDragEnabled)
        drag_.move(*event, *this);
}

void OfficeContentView::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_.release(*event) && onDragEnd)
        onDragEnd();
}

}  // namespace glim::app
