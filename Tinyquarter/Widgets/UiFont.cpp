#include "Tinyquarter/Widgets/UiFont.hpp"

#include <cmath>

#include <QGuiApplication>

namespace glim::app {

QFont uiFont(double points, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

}  // namespace glim::app
