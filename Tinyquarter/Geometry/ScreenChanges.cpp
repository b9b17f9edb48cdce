/*
 * Ties one callback to the signals of each screen and of the application, with the context as
 * receiver so that Qt drops the connections when it is destroyed.
 */
#include "Tinyquarter/Geometry/ScreenChanges.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace glim::app {

void observeScreenChanges(QObject& context, std::function<void()> changed) {
    const auto watch = [&context, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, &context, changed);
        QObject::connect(screen, &QScreen::availableGeometryChanged, &context, changed);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &context, [watch, changed](QScreen* screen) {
        // The loop above saw only the screens present at the time, so a new one is connected here
        // before the callback runs.
        watch(screen);
        changed();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &context, changed);
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, &context, changed);
}

}  // namespace glim::app
