/*
 * Derives both fonts from one rounding rule, so proportional and fixed-pitch text asked for at the
 * same points get the same pixel size.
 */
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <cmath>

#include <QFontDatabase>
#include <QGuiApplication>

namespace glim::app {

QFont uiFont(double points, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    // Qt refuses a pixel size of 0 or less, hence the floor of 1: 12.5 points give 13 pixels, 0.4
    // rounds to 0 and gives 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont uiMonospacedFont(double points, QFont::Weight weight) {
    const QFont sized = uiFont(points, weight);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(sized.pixelSize());
    fixed.setWeight(weight);
    fixed.setStyleStrategy(QFont::PreferAntialias);
    return fixed;
}

}  // namespace glim::app
