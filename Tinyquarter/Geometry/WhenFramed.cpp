/*
 * Waits for a window's next expose event with a small event filter object, then runs the callback
 * from a zero timer and disposes of itself. The window owns the watcher, so it goes with a window
 * that is never exposed.
 */
#include "Tinyquarter/Geometry/WhenFramed.hpp"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace glim::app {
namespace {

class ExposeWatch : public QObject {
public:
    ExposeWatch(QWidget& window, std::function<void()> framed)
        : QObject(&window), window_(window), framed_(std::move(framed)) {
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && window_.windowHandle()->isExposed()) {
            // Removed first, because `framed_` is moved from below and a second expose would find
            // it empty.
            watched->removeEventFilter(this);
            QTimer::singleShot(0, &window_, std::move(framed_));
            // Deferred, as this object is still handling the event.
            deleteLater();
        }
        return false;
    }

private:
    QWidget& window_;
    std::function<void()> framed_;
};

}  // namespace

void whenFramed(QWidget& window, std::function<void()> framed) {
    // Without a native window there is nothing to watch, and `framed` is not run.
    if (window.windowHandle() == nullptr) return;
    new ExposeWatch(window, std::move(framed));
}

}  // namespace glim::app
