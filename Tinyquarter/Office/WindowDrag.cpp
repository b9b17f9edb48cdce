#include "Tinyquarter/Office/WindowDrag.hpp"

#include <QMouseEvent>
#include <QWidget>

namespace glim::app {

namespace {

// A press that travels less than this is a click.
constexpr double dragThreshold = 3;

}  // namespace

void WindowDrag::press(const QMouseEvent& event, const QWidget& widget) {
    // The window's origin from the event itself: Qt's idea of a floating panel's position can
    // be stale under a reparenting window manager, the pointer's root position never is.
    if (event.button() == Qt::LeftButton)
        press_ = Press{event.globalPosition(),
                       (event.globalPosition() - widget.mapTo(widget.window(), event.position())).toPoint()};
}

bool WindowDrag::move(const QMouseEvent& event, QWidget& widget) {
    if (!press_) return false;
    const QPointF travelled = event.globalPosition() - press_->global;
    if (!press_->moved && travelled.manhattanLength() < dragThreshold) return false;
    press_->moved = true;
    widget.window()->move(press_->windowPosition + travelled.toPoint());
    return true;
}

bool WindowDrag::release(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !press_) return false;
    const bool dragged = press_->moved;
    press_.reset();
    return dragged;
}

}  // namespace glim::app
