/*
 * Looks the separator colour up at each paint, so no colour is stored here.
 */
#include "Tinyquarter/Activity/Hairline.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QPainter>

namespace glim::app {

void Hairline::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), palette::separator().in(this));
}

}  // namespace glim::app
