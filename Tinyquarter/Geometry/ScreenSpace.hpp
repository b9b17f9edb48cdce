#pragma once

#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"

#include <QPointF>
#include <QRectF>

class QScreen;

namespace glim::app {

// The one flip between Qt's global coordinates (y down from the top) and the y-up screen space
// the placement rules are written in, whose y = 0 is the bottom line of the primary screen.
class ScreenSpace {
public:
    // `primaryBottom` is the primary screen's geometry y + height in Qt's coordinates.
    explicit constexpr ScreenSpace(double primaryBottom) : primaryBottom_(primaryBottom) {}
    // From the application's primary screen; without one the flip line is 0.
    static ScreenSpace current();

    sg::Rect yUp(const QRectF& qtRect) const;
    QRectF qt(const sg::Rect& yUpRect) const;
    sg::Point yUp(QPointF qtPoint) const;
    QPointF qt(sg::Point yUpPoint) const;

    // The screen minus panels and docks, y-up.
    sg::Rect visibleFrame(const QScreen& screen) const;

private:
    double primaryBottom_;
};

}  // namespace glim::app
