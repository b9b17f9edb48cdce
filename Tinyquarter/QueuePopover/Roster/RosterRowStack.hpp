#pragma once

class QVBoxLayout;
class QWidget;

namespace glim::app {

// The vertical stack an owed or floor row is laid out in: leading, 3 points apart, on `row`.
QVBoxLayout* rosterRowStack(QWidget& row, const char* objectName);

}  // namespace glim::app
