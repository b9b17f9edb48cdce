/*
 * Converts points and rectangles between Qt's y-down coordinates and y-up ones by subtracting from
 * one stored line. That line is a snapshot, so an object made before the primary screen changed
 * keeps the old one.
 */
#include "Tinyquarter/Geometry/ScreenSpace.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace glim::app {

ScreenSpace ScreenSpace::current() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return ScreenSpace(0);
    const QRect geometry = primary->geometry();
    // Not QRect::bottom(), which is y + height - 1.
    return ScreenSpace(geometry.y() + geometry.height());
}

sg::Rect ScreenSpace::yUp(const QRectF& qtRect) const {
    // Takes off the height too, since the origin moves from the top edge to the bottom one: with
    // the line at 1080, y 100 and height 200 give 780. The same sum turns 780 back into 100.
    return {{qtRect.x(), primaryBottom_ - qtRect.y() - qtRect.height()}, {qtRect.width(), qtRect.height()}};
}

QRectF ScreenSpace::qt(const sg::Rect& yUpRect) const {
    return {yUpRect.origin.x, primaryBottom_ - yUpRect.origin.y - yUpRect.size.height, yUpRect.size.width,
            yUpRect.size.height};
}

sg::Point ScreenSpace::yUp(QPointF qtPoint) const {
    return {qtPoint.x(), primaryBottom_ - qtPoint.y()};
}

QPointF ScreenSpace::qt(sg::Point yUpPoint) const {
    return {yUpPoint.x, primaryBottom_ - yUpPoint.y};
}

sg::Rect ScreenSpace::visibleFrame(const QScreen& screen) const {
    return yUp(QRectF(screen.availableGeometry()));
}

}  // namespace glim::app
