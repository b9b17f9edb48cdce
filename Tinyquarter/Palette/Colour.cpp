/*
 * Builds palette colours as light and dark pairs and picks one of the two for an appearance. A
 * widget's appearance is looked up at each call, so a stored result goes stale when the appearance
 * changes.
 */
#include "Tinyquarter/Palette/Colour.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"

#include <algorithm>

namespace glim::app {

QColor fromRgb(std::uint32_t value) {
    // 0x3E7D54 splits into 62, 125 and 84. Bits above the lowest 24 are masked off, so an alpha
    // byte would be lost.
    return QColor::fromRgb(static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
                           static_cast<int>(value & 0xff));
}

QColor blend(const QColor& colour, const QColor& target, double fraction) {
    // Out-of-range fractions stop at either end: -1 gives `colour`, 2 gives `target`.
    const double f = std::clamp(fraction, 0.0, 1.0);
    const auto mix = [f](double from, double to) { return from + (to - from) * f; };
    return QColor::fromRgbF(static_cast<float>(mix(colour.redF(), target.redF())),
                            static_cast<float>(mix(colour.greenF(), target.greenF())),
                            static_cast<float>(mix(colour.blueF(), target.blueF())),
                            static_cast<float>(mix(colour.alphaF(), target.alphaF())));
}

Colour Colour::adaptive(std::uint32_t light, std::uint32_t dark) {
    return Colour(Kind::adaptive, fromRgb(light), fromRgb(dark));
}

Colour Colour::fixed(std::uint32_t value) {
    return Colour(Kind::fixed, fromRgb(value), fromRgb(value));
}

Colour Colour::system(QColor light, QColor dark) {
    return Colour(Kind::system, light, dark);
}

QColor Colour::resolved(const desktop::AppearanceOptions& appearance) const {
    return appearance.dark ? dark_ : light_;
}

QColor Colour::in(const QWidget* widget) const {
    return resolved(desktop::appearanceFor(widget));
}

}  // namespace glim::app
