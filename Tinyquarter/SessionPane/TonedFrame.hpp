#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

class QWidget;

namespace glim::app {

// The pane's washed frames (cards, rows, pills): a rounded rectangle half a point inside the
// widget, filled and stroked one point wide in the tone at the given strengths.
void paintTonedFrame(QWidget& widget, const Colour& tone, double radius, double fillAlpha,
                     double strokeAlpha);

}  // namespace glim::app
