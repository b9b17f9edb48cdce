/*
 * Paints a checkable button by hand and turns Up and Down into steps for its owner's callback. The
 * checked state picks the fill and the text colour, while the notice flag narrows the text and
 * adds the dot. Both are read on each paint, so setting the notice has to ask for a repaint.
 */
#include "Tinyquarter/Settings/Window/SidebarRow.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/FocusRing.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace glim::app {

SidebarRow::SidebarRow(const std::string& title, QWidget* parent) : QAbstractButton(parent) {
    setText(QString::fromStdString(title));
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text());
    setFixedSize(sizeHint());
}

void SidebarRow::setRepairNotice(const std::string& notice) {
    repairNotice_ = !notice.empty();
    setToolTip(repairNotice_ ? plainTextToolTip(notice) : QString());
    setAccessibleDescription(QString::fromStdString(notice));
    update();
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(box, palette::sidebarSelection().in(this));
    }
    painter.setFont(uiFont(13));
    painter.setPen(isChecked() ? palette::sidebarSelectedText().in(this) : palette::sidebarText().in(this));
    // The text starts 8 from the left. At the fixed width of 155 it gets 139, or 129 beside a dot:
    // it then ends at 137, clear of the dot, which spans 142 to 147.
    const int textWidth = width() - (hasRepairNotice() ? 26 : 16);
    const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, textWidth);
    painter.drawText(QRect(8, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (hasRepairNotice()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette::caution().in(this));
        painter.drawEllipse(QRectF(width() - 13, height() / 2.0 - 2.5, 5, 5));
    }
    if (showsFocusRing(*this)) drawFocusRing(painter, QRectF(rect()), 6, palette::accent().in(this));
}

void SidebarRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        // Accepted even with no callback set, so the arrows never reach QAbstractButton, which
        // would move the focus among sibling buttons itself.
        if (onMove) onMove(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace glim::app
