/*
 * Builds a window's flags from nothing, so a button that is not named here does not appear.
 */
#include "Tinyquarter/Widgets/TitleBarButtons.hpp"

#include <QWidget>

namespace glim::app {

void useTitleBarButtons(QWidget& window, Minimisable minimisable) {
    // CustomizeWindowHint turns off the default title bar hints; without it the maximise button
    // could come back.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimisable == Minimisable::yes) flags |= Qt::WindowMinimizeButtonHint;
    // Qt hides a window already on screen when its flags are set, so it would need another show().
    window.setWindowFlags(flags);
}

}  // namespace glim::app
