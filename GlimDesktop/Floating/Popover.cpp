#include "GlimDesktop/Floating/Popover.hpp"

#include <algorithm>

#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>

namespace glim::desktop {

namespace {

constexpr int anchorGap = 4;

}  // namespace

Popover::Popover(QWidget* parent) : FloatingPanel(parent) { setAcceptsKey(true); }

QRect Popover::placement(QSize size, const QRect& anchor, QPoint pointer, const QRect& available) {
    const QRect target = anchor.isEmpty() ? QRect(pointer, QSize(1, 1)) : anchor;
    int x = target.center().x() - size.width() / 2;
    const bool lowerHalf = target.center().y() > available.center().y();
    int y = lowerHalf ? target.top() - anchorGap - size.height() : target.bottom() + 1 + anchorGap;
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return {QPoint(x, y), size};
}

void Popover::showAt(const QRect& anchor) {
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor.isEmpty() ? pointer : anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // Sized from what it holds now, not from the layout's last pass.
    if (layout()) {
        layout()->invalidate();
        layout()->activate();
    }
    adjustSize();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
    target_ = placement(size(), anchor, pointer, available);
    setGeometry(target_);
    if (isVisible()) {
        keepPlaced();
        return;
    }
    show();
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
