#include "Tinyquarter/Strip/StripTabView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace glim::app {

namespace {

// The part of the tab that is on screen, in the widget's own points.
QRectF visiblePart(FloatingPanelTuckEdge edge, const QRectF& bounds) {
    switch (edge) {
        case FloatingPanelTuckEdge::left:
            return bounds.adjusted(8, 0, 0, 0);
        case FloatingPanelTuckEdge::right:
            return bounds.adjusted(0, 0, -8, 0);
        case FloatingPanelTuckEdge::top:
            return bounds.adjusted(0, 8, 0, 0);
        case FloatingPanelTuckEdge::bottom:
            break;
    }
    return bounds.adjusted(0, 0, 0, -8);
}

}  // namespace

StripTabView::StripTabView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stripTab"));
    setAccessibleName(QStringLiteral("Show Overlay"));
    setToolTip(QStringLiteral("Show Overlay"));
    setCursor(Qt::PointingHandCursor);
}

void StripTabView::setEdge(FloatingPanelTuckEdge edge) {
    edge_ = edge;
    update();
}

void StripTabView::setWaitingCount(std::size_t count) {
    waiting_ = count;
    update();
}

void StripTabView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(30, 31, 36));
    const QRectF shown = visiblePart(edge_, QRectF(rect()));
    // The chevron points back onto the screen, away from the edge the tab hides behind.
    const QPointF centre = shown.center() - QPointF(0, waiting_ > 0 ? 7 : 0);
    constexpr double arm = 5;
    QPainterPath chevron;
    switch (edge_) {
        case FloatingPanelTuckEdge::right:
            chevron.moveTo(centre + QPointF(arm / 2, -arm));
            chevron.lineTo(centre + QPointF(-arm / 2, 0));
            chevron.lineTo(centre + QPointF(arm / 2, arm));
            break;
        case FloatingPanelTuckEdge::left:
            chevron.moveTo(centre + QPointF(-arm / 2, -arm));
            chevron.lineTo(centre + QPointF(arm / 2, 0));
            chevron.lineTo(centre + QPointF(-arm / 2, arm));
            break;
        case FloatingPanelTuckEdge::top:
            chevron.moveTo(centre + QPointF(-arm, -arm / 2));
            chevron.lineTo(centre + QPointF(0, arm / 2));
            chevron.lineTo(centre + QPointF(arm, -arm / 2));
            break;
        case FloatingPanelTuckEdge::bottom:
            chevron.moveTo(centre + QPointF(-arm, arm / 2));
            chevron.lineTo(centre + QPointF(0, -arm / 2));
            chevron.lineTo(centre + QPointF(arm, arm / 2));
            break;
    }
    painter.setPen(QPen(QColor(200, 200, 205), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
    if (waiting_ == 0)
        return;
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette::caution().in(this));
    painter.drawText(QRectF(shown.x(), centre.y() + 6, shown.width(), 16), Qt::AlignCenter,
                     QString::number(static_cast<qulonglong>(waiting_)));
}

void StripTabView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onPress)
        onPress();
}

}  // namespace glim::app
