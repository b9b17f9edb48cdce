/*
 * Translates mouse events into clicks, hover changes and window drags, asking the owner's
 * callbacks what lies at a point. A press records its target, a move may turn it into a drag, and
 * the release reports either the drag's end or a click. The hover and the status picker are
 * transient: a press, a drag, leaving the view or opening another picker clears them through
 * dismissTransients. Hover updates pause while the picker is open.
 */
#include "Tinyquarter/Office/OfficeContentView.hpp"

#include "Tinyquarter/AgentIcon/FlippedRect.hpp"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace glim::app {

OfficeContentView::OfficeContentView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
}

void OfficeContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

std::optional<SessionID> OfficeContentView::sessionAt(QPointF point) const {
    return sessionAtPoint ? sessionAtPoint(point) : std::nullopt;
}

bool OfficeContentView::ownerAt(QPointF point) const {
    return ownerAtPoint && ownerAtPoint(point);
}

void OfficeContentView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF point = event->position();
    // Read before dismissTransients, which clears `picker_`.
    const bool pickerWasOpen = picker_ != nullptr;
    dismissTransients();
    pressedSession_ = sessionAt(point);
    // A press that closes the picker never counts as an owner click.
    pressedOwner_ = !pickerWasOpen && !pressedSession_ && ownerAt(point);
    drag_.press(*event, *this);
}

void OfficeContentView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        updateHover(event->position());
        return;
    }
    if (!windowDragEnabled) return;
    if (drag_.move(*event, *this)) dismissTransients();
}

void OfficeContentView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF point = event->position();
    // Both press records are cleared before the drag test, so a release that ends a drag leaves
    // nothing behind for a later one.
    const std::optional<SessionID> pressed = std::exchange(pressedSession_, std::nullopt);
    const bool owner = std::exchange(pressedOwner_, false);
    if (drag_.release(*event)) {
        if (onDragEnd) onDragEnd();
        return;
    }
    if (pressed) {
        // Releasing on another character, or on none, is not a click.
        if (sessionAt(point) == pressed && onSessionClick) onSessionClick(*pressed);
    } else if (owner && ownerAt(point) && onOwnerClick) {
        onOwnerClick(point);
    }
}

void OfficeContentView::enterEvent(QEnterEvent* event) {
    updateHover(event->position());
    QWidget::enterEvent(event);
}

void OfficeContentView::leaveEvent(QEvent* event) {
    dismissTransients();
    QWidget::leaveEvent(event);
}

void OfficeContentView::updateHover(QPointF point) {
    if (picker_) return;
    std::optional<OfficeHoverTarget> target;
    if (std::optional<SessionID> session = sessionAt(point))
        target = OfficeHoverTarget::character(std::move(*session));
    else if (ownerAt(point))
        target = OfficeHoverTarget::owner();
    // Moves within one target stop here, so its anchor is not asked for again until the target
    // changes.
    if (target == hovered_) return;
    hovered_ = target;
    setPointingAtCharacter(target.has_value());
    QRectF anchor(point, QSizeF(0, 0));
    // The pointer's empty rectangle stands in when there is no callback or it has no answer.
    if (target && anchorForHoverTarget) anchor = anchorForHoverTarget(*target, point).value_or(anchor);
    if (onHover) onHover(target, anchor);
}

void OfficeContentView::setPointingAtCharacter(bool pointing) {
    if (pointing == pointing_) return;
    pointing_ = pointing;
    if (pointing)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void OfficeContentView::dismissTransients() {
    closeStatusPicker();
    setPointingAtCharacter(false);
    if (!hovered_) return;
    // Cleared before the callback, so a handler that reads hovered() already sees none.
    hovered_.reset();
    if (onHover) onHover(std::nullopt, QRectF());
}

void OfficeContentView::showStatusPicker(OwnerStatus current, std::function<void(OwnerStatus)> choose,
                                         sg::Point point, const sg::Rect& room) {
    dismissTransients();
    const sg::Rect frame = statusPickerFrame(point, room);
    picker_ = new OwnerStatusPicker(
        current,
        [this, choose = std::move(choose)](OwnerStatus status) {
            // The picker holds this lambda, and `choose` with it. Closing only schedules the
            // deletion, so `choose` can still be called on the next line.
            closeStatusPicker();
            if (choose) choose(status);
        },
        this);
    picker_->onEscape = [this] { closeStatusPicker(); };
    const QRectF placed(frame.minX(), frame.minY(), frame.size.width, frame.size.height);
    // The frame is y-up while widget geometry is y-down, so it is flipped within the view's
    // present height.
    picker_->setGeometry(flippedRect(placed, height()).toRect());
    picker_->show();
    picker_->raise();
}

void OfficeContentView::closeStatusPicker() {
    if (!picker_) return;
    picker_->hide();
    // Later: the picker may be closing from within one of its rows' clicks.
    picker_->deleteLater();
    // The QPointer would clear itself only at the deferred deletion. Clearing it now lets the
    // callback see the picker closed, and makes a nested close return at once.
    picker_ = nullptr;
    if (onStatusPickerClosed) onStatusPickerClosed();
}

}  // namespace glim::app
