/*
 * Draws a tab that reaches past one screen edge and runs a callback when the left button is
 * pressed on it. The two setters store the edge and the waiting count and ask for a repaint, and
 * paintEvent reads both back. It first works out the part on screen, then places the chevron and,
 * for a count above zero, the badge relative to that part instead of the whole widget. Both
 * geometry helpers and the chevron code branch on the edge, so a new edge value has to be handled
 * in all three.
 */
#include "Tinyquarter/Strip/StripTabView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace glim::app {

namespace {

// The part of the tab that is on screen, in the widget's own points.
QRectF visiblePart(FloatingPanelTuckEdge edge, const QRectF& bounds) {
    // Eight points are cut from the side past the edge: a tab 20 wide on the left edge keeps x
    // from 8 to 20. The bottom case leaves the switch for the final return, so there is a result
    // on every path.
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

// The badge's centre sits on the inner corner of the part on screen, clear of the edge.
QPointF badgeCentre(FloatingPanelTuckEdge edge, const QRectF& shown) {
    // Half of 15.5 is 7.75. On the right edge a one-digit badge, as wide as it is high, therefore
    // starts 4 points in from the visible left side.
    const double inset = StripTabView::badgeHeight / 2;
    switch (edge) {
        case FloatingPanelTuckEdge::left:
            return {shown.right() - inset - 4, shown.top() + inset};
        case FloatingPanelTuckEdge::right:
            return {shown.left() + inset + 4, shown.top() + inset};
        case FloatingPanelTuckEdge::top:
            return {shown.right() - inset - 6, shown.bottom() - inset};
        case FloatingPanelTuckEdge::bottom:
            break;
    }
    return {shown.right() - inset - 6, shown.top() + inset};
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
    // The label is built afresh on each call, so a count that falls back to zero also drops the
    // waiting text from the tooltip and the accessible name.
    QString label = QStringLiteral("Show Overlay");
    if (count == 1)
        label += QStringLiteral(", 1 request waiting");
    else if (count > 1)
        label += QStringLiteral(", %1 requests waiting").arg(static_cast<qulonglong>(count));
    setToolTip(label);
    setAccessibleName(label);
    update();
}

void StripTabView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(30, 31, 36));
    const QRectF shown = visiblePart(edge_, QRectF(rect()));
    // The chevron points back onto the screen, away from the edge the tab hides behind.
    const QPointF centre = shown.center();
    // The arms make a chevron 10 points long along the edge and 5 deep.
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
    if (waiting_ == 0) return;
    paintWaitingBadge(painter, badgeCentre(edge_, shown));
}

void StripTabView::paintWaitingBadge(QPainter& painter, QPointF centre) const {
    const QString text =
        waiting_ < 100 ? QString::number(static_cast<qulonglong>(waiting_)) : QStringLiteral("99+");
    // One character gives a width equal to the height, so the badge is a circle. "42" widens it to
    // 20 and "99+" to 26.5.
    const double width = text.size() <= 1 ? 15.5 : text.size() == 2 ? 20 : 26.5;
    const QRectF badge(centre.x() - width / 2, centre.y() - badgeHeight / 2, width, badgeHeight);
    const QColor ink(0x1C, 0x1A, 0x18);
    painter.setPen(Qt::NoPen);
    // The shadow is painted first, one point lower and half a point larger all round, so the badge
    // covers all but its outer rim.
    painter.setBrush(QColor(0, 0, 0, 82));
    painter.drawRoundedRect(badge.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5), badgeHeight / 2,
                            badgeHeight / 2);
    QColor rim = ink;
    rim.setAlphaF(0.72f);
    painter.setPen(QPen(rim, 1));
    painter.setBrush(palette::glyphBlocked().in(this));
    // A pen one point wide straddles its path, so the path moves in by half a point to keep the
    // rim inside the badge, and the corner radius shrinks by the same half.
    painter.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), badgeHeight / 2 - 0.5,
                            badgeHeight / 2 - 0.5);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(badge, Qt::AlignCenter, text);
}

void StripTabView::mousePressEvent(QMouseEvent* event) {
    // An unset onPress is skipped, since calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && onPress) onPress();
}

}  // namespace glim::app
