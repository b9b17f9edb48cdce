#pragma once

#include "GlimDesktop/Appearance/AppearanceOptions.hpp"

#include <QPalette>

class QWidget;

namespace glim::app {

// The toolkit's own controls (buttons, check boxes, pop-ups, fields, scroll bars) in the
// interface's colours: Qt's palette follows neither the desktop's appearance nor the palette's
// text colours. Text roles are opaque, flattened over the surface they are drawn on, and disabled
// text has its own grey, so every one of them reads at 4.5:1; tooltips are the field's colours.
QPalette controlPalette(const desktop::AppearanceOptions& appearance);

// Gives every tooltip of the program the control palette of the program's appearance, now and after
// every change of it: Qt draws tooltips in a palette of their own, light whatever the desktop.
void followToolTipPalette();

// Gives the top-level `window` the control palette of its appearance, now and after every change
// of appearance; the lists its pop-up buttons open take it as well, and its check boxes the
// palette's edge.
void followControlPalette(QWidget& window);

}  // namespace glim::app
