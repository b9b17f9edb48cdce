#pragma once

#include "GlimDesktop/Floating/FloatingPanel.hpp"

#include <string>

namespace glim::app {

// The queue surface's detail rail in a panel of its own, kept beside the surface's window. It
// never takes the keyboard, which stays with the surface; only a text field inside it would
// ask for it.
class QueueDetailPanel final : public desktop::FloatingPanel {
public:
    // Takes `content`; `title` is the window's name.
    QueueDetailPanel(QWidget* content, const std::string& title);

    // Shows the panel `width` wide at the content's height, at most the screen's, beside
    // `surface`, a rectangle in Qt's global coordinates, inside the usable area of the surface's
    // screen.
    void place(const QRect& surface, int width);
    // The width to place it at beside `surface` for a rail `width` wide (detachedPanelWidth).
    static int widthBeside(const QRect& surface, int width);
};

}  // namespace glim::app
