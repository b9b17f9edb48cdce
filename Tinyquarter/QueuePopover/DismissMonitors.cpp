#include "Tinyquarter/QueuePopover/DismissMonitors.hpp"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace glim::app {

DismissMonitors::DismissMonitors(std::vector<QPointer<QWidget>> windows, std::function<void()> dismiss,
                                 bool focusNowCounts)
    : windows_(std::move(windows)), dismiss_(std::move(dismiss)) {
    qApp->installEventFilter(this);
    keyHeld_ = focusNowCounts && holdsKey(QGuiApplication::focusWindow());
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (holdsKey(window)) keyHeld_ = true;
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // While the keyboard comes to the surface, and when the window manager restacks it, the
        // application passes through inactive: only a keyboard the surface held and that is
        // still away when the signal has been left closes it.
        if (state != Qt::ApplicationInactive || !keyHeld_) return;
        // Leave the signal before the surface closes and takes these monitors with it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (QGuiApplication::applicationState() != Qt::ApplicationActive) dismiss_();
            },
            Qt::QueuedConnection);
    });
}

bool DismissMonitors::holdsKey(const QWindow* window) const {
    if (window == nullptr) return false;
    for (const QPointer<QWidget>& own : windows_) {
        if (own && own->window()->windowHandle() == window) return true;
    }
    return false;
}

DismissMonitors::~DismissMonitors() {
    qApp->removeEventFilter(this);
}

bool DismissMonitors::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    // A pop-up of one of our windows (a menu's list) is a window of its own whose parent lies
    // in ours: a press there is a press inside.
    for (const QWidget* window = static_cast<QWidget*>(watched)->window(); window != nullptr;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        for (const QPointer<QWidget>& own : windows_) {
            if (own && own->window() == window) return false;
        }
    }
    QMetaObject::invokeMethod(
        this, [this] { dismiss_(); }, Qt::QueuedConnection);
    return false;
}

}  // namespace glim::app
