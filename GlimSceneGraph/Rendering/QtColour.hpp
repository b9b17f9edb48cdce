/*
 * Converts the scene's colour to Qt's, channel by channel, alpha included.
 */
#pragma once

#include "GlimSceneGraph/Geometry/Colour.hpp"

#include <QColor>

namespace glim::sg {

inline QColor toQColor(Colour colour) {
    return QColor::fromRgbF(colour.red, colour.green, colour.blue, colour.alpha);
}

}  // namespace glim::sg
