#pragma once

#include "Tinyquarter/Glyph/StatusGlyph.hpp"

#include <QIcon>
#include <QImage>

// The status glyph as a tray shows it. Linux trays do not tint template images, so a template is
// drawn white with a one-pixel #1C1A18 outline, readable on light and dark panels; a paused
// glyph is drawn at half opacity.
namespace glim::app::TrayGlyph {

// The glyph at `scale` (1 to 4) device pixels per point, scaled nearest-neighbour.
QImage pixels(const StatusGlyph::Image& glyph, int scale, bool paused);
// `pixels` at the largest whole scale that fits `side`, centred on a clear square of that side.
QImage padded(const StatusGlyph::Image& glyph, int side, bool paused);
// Every size a tray host may ask for: 18, 36, 54 and 72 px, and padded 22, 24 and 48 px.
QIcon icon(const StatusGlyph::Image& glyph, bool paused);

}  // namespace glim::app::TrayGlyph
