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
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    for (const QPointer<QWidget>& own : windows_) {
        if (own && own->window() == window) return false;
    }
    QMetaObject::invokeMethod(
        this, [this] { dismiss_(); }, Qt::QueuedConnection);
    return false;
}

}  // namespace glim::app
