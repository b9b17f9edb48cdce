#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace glim::sg {

// Fills `target` with `colour` in bands of a few dozen device rows. Qt's raster engine hands a
// blended fill of 96 rows or more to its low-priority pool threads and waits for them: on a busy
// desktop that wait costs a frame far more than filling the rows on this thread does.
void fillInBands(QPainter& painter, const QRectF& target, const QColor& colour);

}  // namespace glim::sg
