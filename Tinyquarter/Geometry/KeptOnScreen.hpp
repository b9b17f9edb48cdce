#pragma once

#include <QRect>

#include <optional>
#include <vector>

namespace glim::app {

// Where a window that returns to a place it was left lands, in Qt's global coordinates: the
// screens may have changed since, and what reaches past the available area it lands on is moved
// back onto it.

// Every screen's available area.
std::vector<QRect> availableAreas();

// Of the `areas` that `frame` overlaps, the one it shares most with; none when it overlaps none.
std::optional<QRect> landingArea(const QRect& frame, const std::vector<QRect>& areas);

// `frame` moved as little as it takes to lie within `area`. Where it is wider or taller than the
// area, its left or top edge goes on the area's, so its title bar can still be taken.
QRect movedInto(const QRect& frame, const QRect& area);

}  // namespace glim::app
