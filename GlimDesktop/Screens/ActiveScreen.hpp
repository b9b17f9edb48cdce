#pragma once

class QScreen;

namespace glim::desktop {

// The screen the user works on: the one holding the centre of the active window
// (_NET_ACTIVE_WINDOW), else the pointer's, else the primary; none without screens.
QScreen* activeScreen();

}  // namespace glim::desktop
