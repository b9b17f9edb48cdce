#include "Tinyquarter/Palette/ControlPalette.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Palette/Palette.hpp"

#include <QWidget>

namespace glim::app {
namespace {

// `ink` as it shows drawn over `surface`.
QColor over(QColor ink, const QColor& surface) {
    const double coverage = ink.alphaF();
    ink.setAlphaF(1);
    return blend(surface, ink, coverage);
}

}  // namespace

QPalette controlPalette(const desktop::AppearanceOptions& appearance) {
    const auto value = [&appearance](const Colour& colour) { return colour.resolved(appearance); };
    const QColor window = value(palette::windowBackground());
    const QColor face = value(palette::controlFace());
    const QColor field = value(palette::fieldBackground());
    // The bevels (light, mid, dark, shadow) follow the face and the window.
    QPalette colours(face, window);
    colours.setColor(QPalette::Base, field);
    colours.setColor(QPalette::AlternateBase, window);
    const std::pair<QPalette::ColorRole, QColor> surfaces[] = {
        {QPalette::WindowText, window}, {QPalette::ButtonText, face}, {QPalette::Text, field}};
    for (const auto& [role, surface] : surfaces) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            colours.setColor(group, role, over(value(palette::label()), surface));
        colours.setColor(QPalette::Disabled, role, value(palette::disabledText()));
    }
    colours.setColor(QPalette::PlaceholderText, over(value(palette::tertiaryLabel()), field));
    colours.setColor(QPalette::Highlight, value(palette::selection()));
    colours.setColor(QPalette::HighlightedText, value(palette::selectedText()));
    colours.setColor(QPalette::Link, value(palette::linkText()));
    colours.setColor(QPalette::LinkVisited, value(palette::linkText()));
    return colours;
}

void followControlPalette(QWidget& window) {
    const auto apply = [&window] { window.setPalette(controlPalette(desktop::appearanceFor(&window))); };
    apply();
    QObject::connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, &window, apply);
}

}  // namespace glim::app
