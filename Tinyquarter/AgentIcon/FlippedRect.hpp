#pragma once

#include <QRectF>

namespace glim::app {

// Drawing rectangles are stated y-up from the bottom left; Qt draws top-down. The one
// transposition between the two, inside something `height` points high.
constexpr QRectF flippedRect(const QRectF& rect, double height) {
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

}  // namespace glim::app
