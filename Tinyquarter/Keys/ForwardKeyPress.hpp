#pragma once

class QKeyEvent;
class QWidget;

namespace glim::app {

// Delivers a copy of a key press to `field`, as if it had been typed there.
void forwardKeyPress(const QKeyEvent& pressed, QWidget& field);

}  // namespace glim::app
