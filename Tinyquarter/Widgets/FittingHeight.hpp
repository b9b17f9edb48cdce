#pragma once

class QWidget;

namespace glim::app {

// How tall `widget`'s layout wants it at `width`, once the layouts inside it have caught up with
// what was just added to them; 0 without a layout.
int fittingHeight(QWidget& widget, int width);

}  // namespace glim::app
