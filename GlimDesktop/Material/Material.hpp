#pragma once

#include <QColor>

class QWidget;

namespace glim::desktop {

// The backdrop of floating surfaces such as the HUD and menus. Without a compositing manager
// an X11 window cannot be see-through: the material is then opaque, its rounded corners cut by
// a window shape mask instead of drawn over transparent pixels.
class Material {
public:
    // Whether a compositing manager owns `_NET_WM_CM_S<n>` for the display's default screen.
    // False off X11.
    static bool compositorRunning();
    static bool translucent(bool compositor, bool reduceTransparency) {
        return compositor && !reduceTransparency;
    }

    // Gives the top-level `window` the material's shape; the window paints the fill. The mask
    // follows every resize until the material changes again.
    static void apply(QWidget& window, double cornerRadius, bool translucent);
    // The material's fill: see-through over a compositor, solid otherwise.
    static QColor fill(bool translucent, bool dark);
};

}  // namespace glim::desktop
