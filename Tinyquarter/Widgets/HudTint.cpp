/*
 * Picks the colours in forAppearance and paints them in draw, leaving the painter's state as it
 * was. The fill is solid when either the caller or the reduce transparency setting asks for it.
 */
#include "Tinyquarter/Widgets/HudTint.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace glim::app {

HudTint HudTint::forAppearance(const desktop::AppearanceOptions& appearance, bool opaque) {
    QColor fill = appearance.dark ? QColor(37, 40, 45) : QColor(246, 247, 249);
    fill.setAlphaF(opaque || appearance.reduceTransparency ? 1.0F : 0.88F);
    QColor border = appearance.dark ? QColor(Qt::white) : QColor(Qt::black);
    border.setAlphaF(appearance.increaseContrast ? 0.45F : 0.12F);
    return {fill, border};
}

void HudTint::draw(QPainter& painter, const QRectF& bounds) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(outline, fill);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // Half the pen's width inwards, with the radius cut by the same 0.5, so the border runs
    // parallel to the fill's rounded edge.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.restore();
}

}  // namespace glim::app
