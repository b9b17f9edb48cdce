/*
 * Paints a rectangle as stacked strips from the top down: 150 rows become strips of 64, 64 and 22.
 */
#include "GlimSceneGraph/Rendering/BandedFill.hpp"

#include <algorithm>

namespace glim::sg {
namespace {

constexpr double bandRows = 64;

}  // namespace

void fillInBands(QPainter& painter, const QRectF& target, const QColor& colour) {
    for (double top = target.top(); top < target.bottom(); top += bandRows) {
        painter.fillRect(
            QRectF(target.left(), top, target.width(), std::min(bandRows, target.bottom() - top)), colour);
    }
}

}  // namespace glim::sg
