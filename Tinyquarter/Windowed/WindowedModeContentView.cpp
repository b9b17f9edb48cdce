/*
 * Fills itself with black through its palette and passes its resizes on to whoever set onLayout.
 */
#include "Tinyquarter/Windowed/WindowedModeContentView.hpp"

namespace glim::app {

WindowedModeContentView::WindowedModeContentView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

void WindowedModeContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Empty until the owner sets it, and called after the base class has handled the event.
    if (onLayout) onLayout();
}

}  // namespace glim::app
