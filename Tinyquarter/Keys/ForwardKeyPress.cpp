/*
 * Rebuilds a key event from the original's type, key, modifiers, text, repeat flag and count, then
 * sends it synchronously to another widget.
 */
#include "Tinyquarter/Keys/ForwardKeyPress.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace glim::app {

void forwardKeyPress(const QKeyEvent& pressed, QWidget& field) {
    QKeyEvent typed(pressed.type(), pressed.key(), pressed.modifiers(), pressed.text(),
                    pressed.isAutoRepeat(), static_cast<quint16>(pressed.count()));
    QCoreApplication::sendEvent(&field, &typed);
}

}  // namespace glim::app
