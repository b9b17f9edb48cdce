/*
 * Turns a Qt key event into a plain KeyStroke that can be compared and passed on without the
 * event. The named key and the modifiers are settled first, because the choice of the typed
 * characters reads the modifiers already stored in the stroke.
 */
#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"

#include <QKeyEvent>

namespace glim::app {
namespace {

KeyStroke::Named namedKey(int key) {
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return KeyStroke::Named::tab;
        case Qt::Key_Space:
            return KeyStroke::Named::space;
        case Qt::Key_Backspace:
            return KeyStroke::Named::backspace;
        case Qt::Key_Escape:
            return KeyStroke::Named::escape;
        case Qt::Key_Left:
            return KeyStroke::Named::left;
        case Qt::Key_Right:
            return KeyStroke::Named::right;
        case Qt::Key_Down:
            return KeyStroke::Named::down;
        case Qt::Key_Up:
            return KeyStroke::Named::up;
        case Qt::Key_Return:
            return KeyStroke::Named::returnKey;
        case Qt::Key_Enter:
            return KeyStroke::Named::keypadEnter;
        case Qt::Key_BracketLeft:
            return KeyStroke::Named::leftBracket;
        default:
            return KeyStroke::Named::other;
    }
}

}  // namespace

KeyStroke keyStrokeFor(const QKeyEvent& event) {
    const Qt::KeyboardModifiers held = event.modifiers();
    const int key = event.key();
    // Backtab counts as Shift held even if the event's flags lack it: namedKey folds it into
    // `tab`, so without this it could not be told from a plain Tab.
    KeyStroke stroke{
        .named = namedKey(key),
        .modifiers = {.shift = held.testFlag(Qt::ShiftModifier) || key == Qt::Key_Backtab,
                      .ctrl = held.testFlag(Qt::ControlModifier),
                      .alt = held.testFlag(Qt::AltModifier),
                      .super = held.testFlag(Qt::MetaModifier)},
    };
    // Qt's letter codes do not depend on case, so Shift picks the base: Key_C is 'A' + 2 = "C"
    // with Shift and 'a' + 2 = "c" without.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const char letter = static_cast<char>((stroke.modifiers.shift ? 'A' : 'a') + (key - Qt::Key_A));
        stroke.characters = std::string(1, letter);
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        stroke.characters = std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    } else if (!stroke.modifiers.ctrl && !stroke.modifiers.alt && !stroke.modifiers.super &&
               !event.text().isEmpty()) {
        stroke.characters = event.text().toStdString();
    }
    return stroke;
}

// Qt's keypad flag is not copied into the stroke, so keypad Enter can still match the empty set of
// modifiers.
bool isPlainReturn(const KeyStroke& stroke) {
    return stroke.modifiers == KeyStroke::Modifiers{} &&
           (stroke.named == KeyStroke::Named::returnKey || stroke.named == KeyStroke::Named::keypadEnter);
}

}  // namespace glim::app
