#pragma once

#include <functional>

class QWidget;

namespace glim::app {

// Runs `framed` once, on a later turn of the loop, after `window` is next exposed: only once the
// window manager has framed and mapped it can its frame, title bar included, be counted. Call it
// as the window shows.
void whenFramed(QWidget& window, std::function<void()> framed);

}  // namespace glim::app
