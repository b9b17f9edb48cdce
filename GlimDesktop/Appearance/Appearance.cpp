/*
 * Holds the program-wide appearance and works out what a single widget should draw with. A report
 * or its clearing changes the state and then goes through publish, which repaints and signals only
 * if the effective answer moved. Widgets ask appearanceFor, which starts from the shared options
 * and lets forced marks on the parent chain override dark.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace glim::desktop {
namespace {

constexpr const char* forcedLightProperty = "glimForcedLight";
constexpr const char* forcedDarkProperty = "glimForcedDark";

}  // namespace

Appearance& Appearance::shared() {
    static Appearance* const appearance = new Appearance();
    return *appearance;
}

AppearanceOptions Appearance::options() const {
    return reported_ ? options_ : paletteFallback();
}

void Appearance::report(const AppearanceOptions& options) {
    // Taken before the state changes, since publish compares effective answers: a first report
    // equal to the palette's answer repaints nothing.
    const AppearanceOptions before = this->options();
    reported_ = true;
    options_ = options;
    publish(before);
}

void Appearance::clearReport() {
    const AppearanceOptions before = options();
    reported_ = false;
    publish(before);
}

AppearanceOptions Appearance::paletteFallback() {
    AppearanceOptions options;
    // Without a GUI application there is no palette to ask, and the answer stays light. Lightness
    // runs from 0 to 255: a window colour of 40, 42, 46 has (46 + 40) / 2 = 43 and counts as dark.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        options.dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }
    return options;
}

void Appearance::publish(const AppearanceOptions& before) {
    if (options() == before) return;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        for (QWidget* window : QApplication::topLevelWidgets()) window->update();
        for (QWidget* widget : QApplication::allWidgets()) widget->update();
    }
    emit changed();
}

void forceLightAppearance(QWidget& widget) {
    widget.setProperty(forcedLightProperty, true);
    widget.update();
}

void forceDarkAppearance(QWidget& widget) {
    widget.setProperty(forcedDarkProperty, true);
    widget.update();
}

AppearanceOptions appearanceFor(const QWidget* widget) {
    AppearanceOptions options = Appearance::shared().options();
    // The nearest forcing ancestor decides.
    for (const QWidget* node = widget; node != nullptr; node = node->parentWidget()) {
        if (node->property(forcedLightProperty).toBool()) {
            options.dark = false;
            break;
        }
        if (node->property(forcedDarkProperty).toBool()) {
            options.dark = true;
            break;
        }
    }
    return options;
}

}  // namespace glim::desktop
