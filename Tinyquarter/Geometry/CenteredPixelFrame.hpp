#pragma once

#include <QRect>
#include <QSize>

namespace glim::app {

// Pixel art of size `content` scaled by the largest whole factor that fits `view` (at least 1) and
// centred, its origin rounded down to whole points; a view smaller than the art gets a negative
// origin.
QRect centeredPixelFrame(QSize view, QSize content);

}  // namespace glim::app
