/*
 * Places, builds and draws the owner's status menu and runs it from the pointer or the keyboard.
 * The picker makes one row for each status, and a clicked row calls the shared choice function
 * with its own status. Keys reach the focused row first: it handles Return, Up and Down itself,
 * using the picker to move the focus, and what it ignores, such as Escape, goes on to the picker.
 * Layout is worked out y-up and flipped for Qt.
 */
#include "Tinyquarter/Office/OwnerStatusPicker.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Material/Material.hpp"
#include "Tinyquarter/AgentIcon/FlippedRect.hpp"
#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"
#include "Tinyquarter/Palette/Dot.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace glim::app {

namespace {

constexpr double margin = 6;
constexpr double gap = 10;

const Colour& dotColour(OwnerStatus status) {
    switch (status) {
        case OwnerStatus::available:
            return palette::positive();
        case OwnerStatus::busy:
            return palette::accent();
        case OwnerStatus::away:
            return palette::caution();
        case OwnerStatus::off:
            break;
    }
    return palette::negative();
}

// Only the first letter is raised, so the status's name must not be empty.
QString title(OwnerStatus status) {
    QString raw = QString::fromUtf8(toString(status).data(), static_cast<qsizetype>(toString(status).size()));
    raw[0] = raw[0].toUpper();
    return raw;
}

}  // namespace

// Centres the picker on the point, then clamps it. In a room from 0 to 400 wide, a click at x 50
// asks for -25 and gets 6. The right limit is applied last, so it wins in a room too narrow for
// both margins.
sg::Rect statusPickerFrame(sg::Point point, const sg::Rect& room) {
    const double height = OwnerStatusPicker::height();
    const double x = std::min(room.maxX() - OwnerStatusPicker::width - margin,
                              std::max(point.x - OwnerStatusPicker::width / 2, room.minX() + margin));
    // With y up, below the point means a smaller y; the height comes off because the frame's
    // origin is its lower edge.
    const double below = point.y - height - gap;
    const double y =
        below >= room.minY() + margin ? below : std::min(room.maxY() - height - margin, point.y + gap);
    return {{std::round(x), std::round(y)}, {OwnerStatusPicker::width, height}};
}

OwnerStatusRow::OwnerStatusRow(OwnerStatus status, bool current, QWidget* parent)
    : QAbstractButton(parent), status_(status) {
    setText(title(status));
    setObjectName(
        QString::fromUtf8(toString(status).data(), static_cast<qsizetype>(toString(status).size())));
    setCheckable(true);
    setChecked(current);
    setAccessibleName(text());
    setAccessibleRole(*this, QAccessible::MenuItem);
    setAttribute(Qt::WA_Hover);
    // A mouse click leaves the keyboard where it was; Tab and setFocus() can still bring it here.
    setFocusPolicy(Qt::TabFocus);
}

void OwnerStatusRow::keyPressEvent(QKeyEvent* event) {
    const KeyStroke stroke = keyStrokeFor(*event);
    // The cast is unchecked, so a row must be a direct child of an OwnerStatusPicker.
    auto* picker = static_cast<OwnerStatusPicker*>(parentWidget());
    if (isPlainReturn(stroke)) {
        // The choice may close the picker, so nothing here may use the row after this call.
        click();
    } else if (stroke.named == KeyStroke::Named::up || stroke.named == KeyStroke::Named::down) {
        picker->moveFocus(stroke.named == KeyStroke::Named::up ? -1 : 1);
    } else {
        // Space presses it as any button; Escape goes on to the picker.
        QAbstractButton::keyPressEvent(event);
    }
}

void OwnerStatusRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void OwnerStatusRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void OwnerStatusRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const bool highlighted = hovering_ || isDown() || hasFocus();
    if (highlighted) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(background, colours.color(QPalette::Highlight));
    }
    painter.setPen(colours.color(highlighted ? QPalette::HighlightedText : QPalette::WindowText));
    painter.setFont(QApplication::font("QMenu"));
    const QFontMetricsF metrics(painter.font());
    const double middle = height() / 2.0;
    // A whole pixel for the top keeps the check mark and the title on the same line.
    const double top = std::floor(middle - metrics.height() / 2);
    const auto textAt = [&](double x, const QString& text) {
        painter.drawText(QRectF(x, top, width() - x, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
    };
    if (isChecked()) textAt(5, QStringLiteral("✓"));
    drawDot(painter, dotColour(status_).in(this), QRectF(23, middle - 3.5, 7, 7));
    textAt(39, text());
}

OwnerStatusPicker::OwnerStatusPicker(OwnerStatus current, std::function<void(OwnerStatus)> chosen,
                                     QWidget* parent)
    : QWidget(parent), current_(current) {
    // This height() and the width below are the picker's own statics, which hide QWidget's, so
    // they hold before the resize.
    const double h = height();
    resize(static_cast<int>(width), static_cast<int>(h));
    setAccessibleName(QStringLiteral("Your Status"));
    setAccessibleRole(*this, QAccessible::PopupMenu);
    auto* heading = new QLabel(QStringLiteral("Your Status"), this);
    heading->setFont(uiFont(11, QFont::DemiBold));
    heading->setForegroundRole(QPalette::PlaceholderText);
    heading->setGeometry(flippedRect(QRectF(12, h - 21, 126, 15), h).toRect());
    // The rows share one function, since the argument can be moved from only once.
    auto shared = std::make_shared<std::function<void(OwnerStatus)>>(std::move(chosen));
    int index = 0;
    for (OwnerStatus status : allOwnerStatuses) {
        auto* row = new OwnerStatusRow(status, status == current, this);
        rows_.push_back(row);
        // Rows stack down from 26 under the top edge. With four rows h is 128, so the first has
        // its lower edge at 78 and the last at 6, which is where the 32 in height() goes: 26 above
        // the rows and 6 below.
        const double y = h - 26 - rowHeight * (index + 1);
        row->setGeometry(flippedRect(QRectF(5, y, 140, rowHeight), h).toRect());
        // The owner of `shared` may close the picker from within the call: the copy keeps it.
        connect(row, &QAbstractButton::clicked, this, [shared, status] {
            const std::function<void(OwnerStatus)> choose = *shared;
            if (choose) choose(status);
        });
        ++index;
    }
}

void OwnerStatusPicker::focusCurrent() {
    for (OwnerStatusRow* row : rows_) {
        if (row->status() == current_) row->setFocus(Qt::OtherFocusReason);
    }
}

void OwnerStatusPicker::moveFocus(int step) {
    const auto count = static_cast<int>(rows_.size());
    // When no row has the keyboard, counting starts at the first row, so a step of 1 goes to the
    // second.
    int at = 0;
    for (int index = 0; index < count; ++index) {
        if (rows_[static_cast<std::size_t>(index)]->hasFocus()) at = index;
    }
    // The remainder of a negative number is negative in C++, hence the added count: with four
    // rows, -1 from row 0 gives -1, then 3, the last row. There must be at least one row to divide
    // by.
    rows_[static_cast<std::size_t>(((at + step) % count + count) % count)]->setFocus(Qt::OtherFocusReason);
}

// Qt passes a row's Tab up to its parent, so this one override serves the rows as well.
bool OwnerStatusPicker::focusNextPrevChild(bool next) {
    // Tab stays in the menu, as it does in the toolkit's menus.
    moveFocus(next ? 1 : -1);
    return true;
}

void OwnerStatusPicker::keyPressEvent(QKeyEvent* event) {
    if (keyStrokeFor(*event).named == KeyStroke::Named::escape && onEscape) {
        // The handler may destroy the picker, so it returns at once without touching a member.
        onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OwnerStatusPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half pixel inset keeps the one pixel border, which is drawn centred on the path, inside
    // the widget and on whole pixels.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Inside the office's own window: nothing shows through, with or without a compositor.
    painter.fillPath(outline, desktop::Material::fill(false, desktop::Appearance::shared().options().dark));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(outline);
}

}  // namespace glim::app
