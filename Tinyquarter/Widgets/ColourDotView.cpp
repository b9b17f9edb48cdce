#include "Tinyquarter/Widgets/ColourDotView.hpp"

#include "Tinyquarter/Palette/Dot.hpp"

#include <QPainter>

namespace glim::app {

ColourDotView::ColourDotView(const Colour& colour, QWidget* parent)
    : QWidget(parent), paletteColour_(&colour) {
    setFixedSize(diameter, diameter);
}

ColourDotView::ColourDotView(QColor colour, QWidget* parent) : QWidget(parent), fixed_(colour) {
    setFixedSize(diameter, diameter);
}

QColor ColourDotView::shownColour() const {
    return paletteColour_ != nullptr ? paletteColour_->in(this) : fixed_;
}

void ColourDotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawDot(painter, shownColour(), QRectF(rect()));
}

}  // namespace glim::app
