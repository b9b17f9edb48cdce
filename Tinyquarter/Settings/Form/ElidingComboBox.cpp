/*
 * Paints the combo box in two steps, the frame first and then the label with a shortened text.
 * shownText and paintEvent both start from initStyleOption, so the text is measured for the same
 * state it is drawn in.
 */
#include "Tinyquarter/Settings/Form/ElidingComboBox.hpp"

#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace glim::app {
namespace {

// The width the face leaves the entry's text: the edit field less the icon before it.
int textRoom(const QComboBox& box, const QStyleOptionComboBox& option) {
    const QRect field =
        box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    // The icon takes its width plus a gap of 4: a field of 180 with an icon of 20 leaves 156 for
    // the text.
    const int icon = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
    return std::max(0, field.width() - icon);
}

}  // namespace

QString ElidingComboBox::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return fontMetrics().elidedText(option.currentText, Qt::ElideRight, textRoom(*this, option));
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Only the copy in option is shortened; the entry itself keeps its full text.
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace glim::app
