#pragma once

#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "GlimSceneGraph/Geometry/Size.hpp"
#include "Tinyquarter/Geometry/FloatingPanelCorner.hpp"

#include <QList>

#include <optional>
#include <string>

class QScreen;

namespace glim::app {

// Where the office's own panel sits at `corner` of a visible frame, y-up: 12 points in from the
// sides and the bottom, 64 below the top, clear of a top panel's menus.
sg::Point panelOrigin(FloatingPanelCorner corner, sg::Size size, const sg::Rect& visibleFrame);

// The screen whose stable identifier is `pinned`, else the primary, else the first; none
// without screens. A pinned screen that is gone is not forgotten: it is used again on return.
QScreen* targetScreen(const std::optional<std::string>& pinned, const QList<QScreen*>& screens,
                      QScreen* primary);

}  // namespace glim::app
