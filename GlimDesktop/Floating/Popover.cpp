#include "GlimDesktop/Floating/Popover.hpp"

#include <algorithm>

#include <QCursor>
#include <QGuiApplication>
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
    anchor_ = anchor;
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor.isEmpty() ? pointer : anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    adjustSize();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
    setGeometry(placement(size(), anchor, pointer, available));
    if (isVisible()) return;
    show();
}

void Popover::showEvent(QShowEvent* event) {
    if (onWillShow) onWillShow();
    FloatingPanel::showEvent(event);
    raise();
    makeKey();
    // The window exists and is mapped only once the show event has run.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && onDidShow) onDidShow();
    });
}

void Popover::hideEvent(QHideEvent* event) {
    FloatingPanel::hideEvent(event);
    if (onDidClose) onDidClose();
}

}  // namespace glim::desktop
