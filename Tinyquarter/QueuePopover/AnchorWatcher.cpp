/*
 * Reports window events and screen changes through one callback, which must be callable.
 */
#include "Tinyquarter/QueuePopover/AnchorWatcher.hpp"

#include "Tinyquarter/Geometry/ScreenChanges.hpp"

#include <QEvent>

namespace glim::app {

AnchorWatcher::AnchorWatcher(QWidget* window, std::function<void()> moved)
    : window_(window), moved_(std::move(moved)) {
    window_->installEventFilter(this);
    observeScreenChanges(*this, moved_);
}

AnchorWatcher::~AnchorWatcher() {
    // The window may be destroyed first; the QPointer is then null.
    if (window_) window_->removeEventFilter(this);
}

bool AnchorWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) moved_();
    // Only listens: the window still handles the event itself.
    return false;
}

}  // namespace glim::app
