/*
 * Paints a pill in a stroke colour held by pointer, so a colour passed to setStroke must outlive
 * its use here.
 */
#include "Tinyquarter/SessionPane/PillView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/TonedFrame.hpp"

namespace glim::app {

PillView::PillView(QWidget* parent) : QWidget(parent), stroke_(&palette::separator()) {}

void PillView::setStroke(const Colour& stroke) {
    stroke_ = &stroke;
    update();
}

void PillView::paintEvent(QPaintEvent*) {
    paintTonedFrame(*this, *stroke_, 7, 0.1, 0.45);
}

}  // namespace glim::app
