/*
 * Fills the leftmost two pixels over the widget's full height, looking the separator colour up at
 * every paint.
 */
#include "Tinyquarter/Activity/RunMembersView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QPainter>

namespace glim::app {

void RunMembersView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, 2, height()), palette::separator().in(this));
}

}  // namespace glim::app
