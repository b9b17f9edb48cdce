#pragma once

#include "GlimDesktop/Appearance/AppearanceOptions.hpp"

#include <cstdint>

#include <QColor>

class QWidget;

namespace glim::app {

// A palette colour: a light and a dark sRGB value (the same for fixed colours). Members are
// shared objects, so identity tells two members with equal values apart.
class Colour {
public:
    enum class Kind { adaptive, fixed, system };

    static Colour adaptive(std::uint32_t light, std::uint32_t dark);
    static Colour fixed(std::uint32_t value);
    static Colour system(QColor light, QColor dark);

    Kind kind() const { return kind_; }
    QColor light() const { return light_; }
    QColor dark() const { return dark_; }
    QColor resolved(const desktop::AppearanceOptions& appearance) const;
    // The value for drawing in `widget`, as its appearance is now.
    QColor in(const QWidget* widget) const;

    bool operator==(const Colour&) const = default;

private:
    Colour(Kind kind, QColor light, QColor dark) : kind_(kind), light_(light), dark_(dark) {}

    Kind kind_;
    QColor light_;
    QColor dark_;
};

// An opaque sRGB colour from 0xRRGGBB.
QColor fromRgb(std::uint32_t value);
// `colour` moved `fraction` of the way toward `target`, alpha included.
QColor blend(const QColor& colour, const QColor& target, double fraction);

}  // namespace glim::app
