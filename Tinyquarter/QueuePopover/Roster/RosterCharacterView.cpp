/*
 * Wraps a content widget, with an optional caption below it, and reports the pointer through
 * onHover, onExit and onClick, any of which may be left empty. Pinned and previewed are plain
 * flags that the owner sets; a click changes neither by itself. Both setters ask for a repaint,
 * and paintEvent() draws the ring from the flags.
 */
#include "Tinyquarter/QueuePopover/Roster/RosterCharacterView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace glim::app {

RosterCharacterView::RosterCharacterView(QWidget* content, bool pinned, const std::string& caption,
                                         QWidget* parent)
    : QWidget(parent), content_(content), pinned_(pinned) {
    setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(*this, QAccessible::Button);
    setAccessibleName(QStringLiteral("agent session"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(1);
    layout->addWidget(content_, 0, Qt::AlignHCenter);
    if (!caption.empty()) {
        TextLabel::Style style{
            .points = 9, .colour = &palette::secondaryLabel(), .alignment = Qt::AlignHCenter};
        caption_ = new TextLabel(caption, style);
        caption_->setObjectName("rosterCaption");
        layout->addWidget(caption_, 0, Qt::AlignHCenter);
    }
}

void RosterCharacterView::setPinned(bool pinned) {
    pinned_ = pinned;
    update();
}

void RosterCharacterView::setPreviewed(bool previewed) {
    previewed_ = previewed;
    update();
}

void RosterCharacterView::enterEvent(QEnterEvent*) {
    if (onHover) onHover();
}

void RosterCharacterView::leaveEvent(QEvent*) {
    if (onExit) onExit();
}

void RosterCharacterView::mouseReleaseEvent(QMouseEvent* event) {
    // Accepted for every button, so a release on the character does not go on to the parent. Only
    // a left release inside the bounds counts, so dragging off cancels the click.
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

void RosterCharacterView::paintEvent(QPaintEvent*) {
    if (!pinned_ && !previewed_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = palette::selectionMark().in(this);
    // A preview alone gets a fainter ring; a pinned character keeps the full one while previewed.
    if (!pinned_) ring.setAlphaF(0.45F);
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(Qt::NoBrush);
    // The pen is 1.5 wide and centred on the outline, so an inset of half that keeps the ring
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
}

}  // namespace glim::app
