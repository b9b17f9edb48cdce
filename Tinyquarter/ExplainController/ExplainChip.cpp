/*
 * Draws a fixed-size chip: a dashed outline or a tinted fill, with the text on top. sizeHint and
 * paintEvent must use the same font and margins, or the text won't fit.
 */
#include "Tinyquarter/ExplainController/ExplainChip.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace glim::app {

// The colour is held by reference, so it must outlive the chip.
ExplainChip::ExplainChip(std::string text, const Colour& colour, bool dashed, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), colour_(colour), dashed_(dashed) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ExplainChip::sizeHint() const {
    const QFontMetricsF metrics(uiFont(9, QFont::Bold));
    // The 10 extra pixels are the 5 at which the text starts and 5 after it: an advance of 41.2
    // rounds up to 42 and gives a width of 52.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(QString::fromStdString(text_)))) + 10, 16};
}

void ExplainChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = colour_.in(this);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (dashed_) {
        QColor stroke = colour;
        stroke.setAlphaF(0.6);
        QPen pen(stroke, 1);
        // Dash lengths are in pen widths, here 1: 3 pixels drawn, 2 left open.
        pen.setDashPattern({3, 2});
        painter.setPen(pen);
        painter.drawPath(outline);
    } else {
        QColor fill = colour;
        fill.setAlphaF(0.16);
        painter.fillPath(outline, fill);
    }
    painter.setPen(palette::asText(colour_).in(this));
    painter.setFont(uiFont(9, QFont::Bold));
    const QFontMetricsF metrics(painter.font());
    painter.drawText(QPointF(5, 2 + metrics.ascent()), QString::fromStdString(text_));
}

}  // namespace glim::app
