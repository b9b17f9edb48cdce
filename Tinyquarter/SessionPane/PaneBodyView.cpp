#include "Tinyquarter/SessionPane/PaneBodyView.hpp"

#include <QEvent>

namespace glim::app {

bool PaneBodyView::event(QEvent* event) {
    // The widget's layout handles both before the widget sees them.
    const bool placed = event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize;
    const bool handled = QWidget::event(event);
    if (placed && onLaidOut) onLaidOut();
    return handled;
}

}  // namespace glim::app
