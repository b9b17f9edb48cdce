#include "Tinyquarter/QueuePopover/DismissMonitors.hpp"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace glim::app {

DismissMonitors::DismissMonitors(std::vector<QPointer<QWidget>> windows, std::function<void()> dismiss)
    : windows_(std::move(windows)), dismiss_(std::move(dismiss)) {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationInactive) return;
        // Leave the signal before the surface closes and takes these monitors with it.
        QMetaObject::invokeMethod(
            this, [this] { dismiss_(); }, Qt::QueuedConnection);
    });
}

DismissMonitors::~DismissMonitors() { qApp->removeEventFilter(this); }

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
