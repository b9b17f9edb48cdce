/*
 * Paints a checkable card by hand and leaves its state to Qt's abstract button. The checked flag
 * is the only record of whether the harness is chosen: clicks and keys flip it, and each paint
 * reads it for the fill, the outline and the check box. Positions are fixed pixels that fit the
 * fixed size, so a change to one means checking the others.
 */
#include "Tinyquarter/FirstRun/Welcome/WelcomeAgentButton.hpp"

#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/FocusRing.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace glim::app {

WelcomeAgentButton::WelcomeAgentButton(const std::string& title, const std::string& subtitle,
                                       std::optional<PixelImage> portrait, bool chosen, QWidget* parent)
    : QAbstractButton(parent), title_(title), subtitle_(subtitle), portrait_(std::move(portrait)) {
    setCheckable(true);
    // No one can be connected yet, so the starting choice sends its toggled signal to nobody.
    setChecked(chosen);
    // Tab reaches the card, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setText(QString::fromStdString(title));
    setAccessibleName(QString::fromStdString(title));
    setAccessibleDescription(QString::fromStdString(subtitle));
    setFixedSize(sizeHint());
}

void WelcomeAgentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QColor accent = palette::positive().in(this);
    QColor fill = on ? accent : palette::label().in(this);
    // Being pressed outweighs being chosen, so both kinds of card darken alike under the mouse.
    fill.setAlphaF(isDown() ? 0.2 : (on ? 0.11 : 0.04));
    // The pen is centred on the outline, so half of the 2 pixel one falls outside it; the inset of
    // 1 keeps that half from being clipped.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(on ? QPen(accent, 2) : QPen(palette::separator().in(this), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(card, 12, 12);

    int textX = 15;
    if (portrait_) {
        portrait_->draw(painter, QRectF(13, 13, 32, 32));
        textX = 56;
    }
    // Keeps the text clear of the check box: on a 224 wide card with a portrait, 224 - 56 - 32
    // leaves 136, and the box starts one pixel after that.
    const int textWidth = width() - textX - 32;
    painter.setPen(palette::label().in(this));
    painter.setFont(uiFont(14, QFont::DemiBold));
    painter.drawText(
        QRect(textX, 11, textWidth, 19), Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(QString::fromStdString(title_), Qt::ElideRight, textWidth));
    painter.setPen(palette::secondaryLabel().in(this));
    painter.setFont(uiFont(11));
    painter.drawText(
        QRect(textX, 31, textWidth, 19), Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(QString::fromStdString(subtitle_), Qt::ElideRight, textWidth));

    const QRectF box(width() - 31, 21, 16, 16);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(box, 4, 4);
        QPainterPath tick;
        tick.moveTo(box.left() + 4, box.center().y());
        tick.lineTo(box.left() + 7, box.bottom() - 5);
        tick.lineTo(box.right() - 4, box.top() + 5);
        painter.setPen(
            QPen(palette::windowBackground().in(this), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(palette::tertiaryLabel().in(this), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 4, 4);
    }
    // Inside the card's own outline, which a chosen card draws in the accent.
    if (showsFocusRing(*this))
        drawFocusRing(painter, card.adjusted(3, 3, -3, -3), 9, palette::accent().in(this));
}

void WelcomeAgentButton::keyPressEvent(QKeyEvent* event) {
    // Qt's base button does not take Return as a click. Leaving early also keeps the event
    // accepted, so it does not travel on to the parent; Space goes on to the base class.
    if (isPlainReturn(keyStrokeFor(*event))) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace glim::app
