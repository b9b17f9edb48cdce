#pragma once

#include "Tinyquarter/Office/PointerEdge.hpp"

#include <QPainterPath>
#include <QSizeF>

namespace glim::app {

// The hover card's outline, top-down: a body with corners of radius 12, 1 point inside the
// bounds and 7 at the pointer's edge, and a 12-point-wide pointer whose tip lies 1 point inside
// the bounds, kept at least 14 points inside the body's sides.
QPainterPath hoverCardOutline(QSizeF bounds, PointerEdge edge, double pointerX);

}  // namespace glim::app
