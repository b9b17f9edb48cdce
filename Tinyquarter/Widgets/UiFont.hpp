#pragma once

#include <QFont>

namespace glim::app {

// The application font at `points` interface points, one point being one logical pixel, so text
// fits the geometry the views are laid out in. Qt sizes fonts in whole pixels: halves round up.
QFont uiFont(double points, QFont::Weight weight = QFont::Normal);
// The system's fixed-pitch font at the same size and weight.
QFont uiMonospacedFont(double points, QFont::Weight weight = QFont::Normal);

}  // namespace glim::app
