#include "GlimDesktop/Floating/Popover.hpp"

#include <algorithm>

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>

namespace glim::desktop {

namespace {

constexpr int anchorGap = 4;

// A tray along the left or right edge: the anchor touches that edge and neither of the others.
// An icon in a corner belongs to a horizontal panel, as nearly every tray is.
bool besideSideEdge(const QRect& anchor, const QRect& available) {
    const bool nearSide = anchor.left() - available.left() < anchor.width() ||
                          available.right() - anchor.right() < anchor.width();
    const bool nearTopOrBottom = anchor.top() - available.top() < anchor.height() ||
                                 available.bottom() - anchor.bottom() < anchor.height();
    return nearSide && !nearTopOrBottom;
}

// The span of `length` centred on `centre`, kept inside [low, high).
int centredWithin(int centre, int length, int low, int high) {
    return std::clamp(centre - length / 2, low, std::max(low, high - length));
}

}  // namespace

Popover::Popover(QWidget* parent) : FloatingPanel(parent) {
    setAcceptsKey(true);
    installEventFilter(this);
}

QRect Popover::placement(QSize size, const QRect& anchor, QPoint pointer, const QRect& available) {
    const QRect target = anchor.isEmpty() ? QRect(pointer, QSize(1, 1)) : anchor;
    const int right = available.right() + 1;
    const int bottom = available.bottom() + 1;
    if (besideSideEdge(target, available)) {
        const bool onLeft = target.center().x() < available.center().x();
        const int y = centredWithin(target.center().y(), size.height(), available.top(), bottom);
        const int height = std::min(size.height(), bottom - y);
        if (onLeft) {
            const int x = std::max(available.left(), target.right() + 1 + anchorGap);
            return {x, y, std::min(size.width(), right - x), height};
        }
        const int edge = std::min(right, target.left() - anchorGap);
        const int x = std::max(available.left(), edge - size.width());
        return {x, y, edge - x, height};
    }
    const int x = centredWithin(target.center().x(), size.width(), available.left(), right);
    const int width = std::min(size.width(), right - x);
    // The edge that faces the icon stays beside it; what does not fit is cut from the far edge,
    // so a tray that reserves no room on the screen is never covered.
    if (target.center().y() > available.center().y()) {
        const int edge = std::min(bottom, target.top() - anchorGap);
        const int y = std::max(available.top(), edge - size.height());
        return {x, y, width, edge - y};
    }
    const int y = std::max(available.top(), target.bottom() + 1 + anchorGap);
    return {x, y, width, std::min(size.height(), bottom - y)};
}

int Popover::room(const QRect& anchor, QPoint pointer, const QRect& available) {
    return placement(QSize(1, available.height()), anchor, pointer, available).height();
}

int Popover::room() const {
    return room(anchor_, pointer_, availableArea());
}

void Popover::showAt(const QRect& anchor) {
    // Taken as it opens: a popover at the pointer must not follow it about while it shows.
    if (!isVisible()) {
        anchor_ = anchor;
        pointer_ = QCursor::pos();
    }
    // Sized from what it holds now, not from the layout's last pass.
    if (layout()) {
        layout()->invalidate();
        layout()->activate();
    }
    adjustSize();
    place();
    if (isVisible()) {
        keepPlaced();
        return;
    }
    show();
}

QRect Popover::availableArea() const {
    QScreen* screen = QGuiApplication::screenAt(anchor_.isEmpty() ? pointer_ : anchor_.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
}

void Popover::place() {
    target_ = placement(size(), anchor_, pointer_, availableArea());
    if (geometry() != target_) setGeometry(target_);
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    // Content that grows or shrinks after the opening (its first render, a banner, an empty
    // queue) resizes the window through its layout; the edge beside the icon must not move.
    if (watched == this && event->type() == QEvent::Resize && isVisible()) place();
    return FloatingPanel::eventFilter(watched, event);
}

void Popover::keepPlaced() {
    // The window manager may map an undecorated window elsewhere while Qt keeps believing the
    // geometry it asked for, so asking again for that geometry would change nothing.
    if (placedGeometry().topLeft() == target_.topLeft()) return;
    setGeometry(target_.translated(0, 1));
    setGeometry(target_);
}

void Popover::showEvent(QShowEvent* event) {
    if (onWillShow) onWillShow();
    FloatingPanel::showEvent(event);
    raise();
    makeKey();
    // The window exists and is mapped only once the show event has run.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) return;
        keepPlaced();
        if (onDidShow) onDidShow();
    });
}

void Popover::hideEvent(QHideEvent* event) {
    FloatingPanel::hideEvent(event);
    if (onDidClose) onDidClose();
}

}  // namespace glim::desktop
