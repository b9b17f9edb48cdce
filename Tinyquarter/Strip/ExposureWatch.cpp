/*
 * Turns Expose events of the native window and WindowStateChange events of the widget into one
 * callback, adding its event filter to the native window once there is one.
 */
#include "Tinyquarter/Strip/ExposureWatch.hpp"

#include <QEvent>
#include <QWindow>

namespace glim::app {

ExposureWatch::ExposureWatch(QWidget& widget, std::function<void()> changed)
    : QObject(&widget), widget_(&widget), changed_(std::move(changed)) {
    widget.installEventFilter(this);
    watchWindow();
}

bool ExposureWatch::visible(const QWidget& widget) {
    const QWindow* window = widget.windowHandle();
    return widget.isVisible() && window != nullptr && window->isExposed() && !widget.isMinimized();
}

// The native window may be made after the widget, at its first show.
void ExposureWatch::watchWindow() {
    QWindow* window = widget_ ? widget_->windowHandle() : nullptr;
    // The filter is not installed twice on one window. window_ names the latest window only, so an
    // Expose from an earlier one no longer matches.
    if (window == nullptr || window == window_) return;
    window->installEventFilter(this);
    window_ = window;
}

bool ExposureWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && event->type() == QEvent::Show) watchWindow();
    if ((watched == window_ && event->type() == QEvent::Expose) ||
        (watched == widget_ && event->type() == QEvent::WindowStateChange)) {
        changed_();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace glim::app
