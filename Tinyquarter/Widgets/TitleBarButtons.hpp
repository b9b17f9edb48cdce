#pragma once

class QWidget;

namespace glim::app {

enum class Minimisable { no, yes };

// Gives a top-level window of the program a title bar with a close button, a minimise button when
// `minimisable`, and no maximise button: these windows keep a size of their own, so a window
// manager that offers the button (openbox does, even at a fixed size) would offer nothing. Set
// before the window is first shown.
void useTitleBarButtons(QWidget& window, Minimisable minimisable);

}  // namespace glim::app
