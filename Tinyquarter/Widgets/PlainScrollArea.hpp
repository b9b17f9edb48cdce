#pragma once

class QScrollArea;
class QWidget;

namespace glim::app {

// A borderless vertical scroller named `name` around `content`, which it keeps as wide as itself;
// it takes no focus and draws no background of its own, so the surface it lies on shows.
QScrollArea* plainScrollArea(const char* name, QWidget* content);

}  // namespace glim::app
