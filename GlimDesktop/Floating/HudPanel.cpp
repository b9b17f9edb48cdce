/*
 * Switches one panel between two shapes, a screen-wide veil and a card cut to rounded corners,
 * with veiled_ deciding whether painting and clicks do anything.
 */
#include "GlimDesktop/Floating/HudPanel.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace glim::desktop {

HudPanel::HudPanel(QWidget* parent) : FloatingPanel(parent) {
    // Before the window exists: Qt picks the visual with an alpha channel only then.
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptsKey(true);
}

void HudPanel::coverWithVeil(const QRect& screen) {
    veiled_ = true;
    // A mask left from an earlier fitToCard would cut the veil down to the card's outline.
    clearMask();
    setGeometry(screen);
    update();
}

void HudPanel::fitToCard(const QRect& card, double cornerRadius) {
    veiled_ = false;
    setGeometry(card);
    QPainterPath outline;
    // The mask is in the panel's own coordinates, so the outline starts at (0, 0) wherever the
    // card sits on the screen.
    outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(card.size())), cornerRadius, cornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    update();
}

void HudPanel::paintEvent(QPaintEvent* event) {
    if (!veiled_) return;
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgbF(0, 0, 0, static_cast<float>(veilAlpha)));
}

void HudPanel::mousePressEvent(QMouseEvent* event) {
    // Accepted in both shapes, so the press is not passed on to a parent widget.
    event->accept();
    if (veiled_ && onClick) onClick();
}

}  // namespace glim::desktop
