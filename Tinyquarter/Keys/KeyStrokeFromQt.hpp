#pragma once

#include "Tinyquarter/Keys/KeyStroke.hpp"

class QKeyEvent;

namespace glim::app {

// The one reading of a toolkit key event. Letters come from the key, upper case only with
// Shift, so Caps Lock (which makes y type "Y") never unbinds a command; digits come from the
// key too; any other key counts by the text it types, and only while Ctrl, Alt and Super are
// all up, since with them held the text is a control character or another symbol.
KeyStroke keyStrokeFor(const QKeyEvent& event);

// Return or keypad Enter with no modifier held: what presses a control that has the keyboard.
bool isPlainReturn(const KeyStroke& stroke);

}  // namespace glim::app
