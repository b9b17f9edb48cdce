/*
 * Brings a remembered window frame back onto a screen: landingArea picks an area from a list such
 * as availableAreas gives, and movedInto shifts the frame into it without resizing.
 */
#include "Tinyquarter/Geometry/KeptOnScreen.hpp"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

namespace glim::app {

std::vector<QRect> availableAreas() {
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
    return areas;
}

std::optional<QRect> landingArea(const QRect& frame, const std::vector<QRect>& areas) {
    std::optional<QRect> best;
    long long bestShare = 0;
    for (const QRect& area : areas) {
        const QRect shared = area.intersected(frame);
        // Widened before multiplying, as the product of two ints could overflow.
        const long long share =
            shared.isEmpty() ? 0 : static_cast<long long>(shared.width()) * shared.height();
        // Strictly greater, so the first of equal shares wins.
        if (share > bestShare) {
            best = area;
            bestShare = share;
        }
    }
    return best;
}

QRect movedInto(const QRect& frame, const QRect& area) {
    const auto along = [](int start, int length, int areaStart, int areaLength) {
        // The outer max wins when the frame is too long: length 1200 in an area from 0 to 1000
        // gives at most -200, then 0. A length of 300 at 900 moves to 700.
        return std::max(areaStart, std::min(start, areaStart + areaLength - length));
    };
    return QRect(along(frame.x(), frame.width(), area.x(), area.width()),
                 along(frame.y(), frame.height(), area.y(), area.height()), frame.width(), frame.height());
}

}  // namespace glim::app
