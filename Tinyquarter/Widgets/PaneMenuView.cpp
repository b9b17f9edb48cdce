/*
 * Shows a vertical list of actions and runs the chosen one. setItems turns each item into a row
 * widget, keeping items_ and rows_ in the same order so that cursor_ indexes both. A click on a
 * row and runCurrent both end in run, which hands an enabled item to onRun. The view owns the
 * cursor as an index and refreshCursor copies it into the rows' isCursor flags, so a change of
 * cursor_ or rows_ must be followed by that call.
 */
#include "Tinyquarter/Widgets/PaneMenuView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/PaneBox.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace glim::app {
namespace {

constexpr int rowHeight = 22;
constexpr int smallestMenu = 190;

}  // namespace

QString PaneMenuItem::title() const {
    return key.isEmpty() ? label : label + QStringLiteral("  ") + key;
}

PaneMenuRow::PaneMenuRow(PaneMenuItem item, QWidget* parent)
    : QAbstractButton(parent), item_(std::move(item)) {
    setText(item_.title());
    setObjectName(item_.id);
    setEnabled(item_.isEnabled);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(rowHeight);
    setAccessibleRole(*this, QAccessible::MenuItem);
    setAccessibleName(item_.label);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPress) onPress();
    });
}

int PaneMenuRow::preferredWidth() const {
    const double label = QFontMetricsF(uiFont(11.5)).horizontalAdvance(item_.label);
    const double key = QFontMetricsF(uiFont(10)).horizontalAdvance(item_.key);
    return static_cast<int>(std::ceil(label + 18 + 16 + key + 6));
}

QSize PaneMenuRow::sizeHint() const {
    return {preferredWidth(), rowHeight};
}

void PaneMenuRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PaneMenuRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The cursor beats the tone, because its row is filled with solid ink and needs paper-coloured
// text. The fade for a disabled item comes last so that it applies to whichever colour was chosen.
QColor PaneMenuRow::textColour() const {
    const QColor ink = palette::pixelInk().in(this);
    QColor colour = ink;
    if (isCursor) {
        colour = palette::pixelPaper().in(this);
    } else if (item_.tone == PaneButton::Tone::deny) {
        colour = blend(palette::negative().in(this), ink, 0.45);
    } else if (item_.tone == PaneButton::Tone::caution) {
        colour = blend(palette::caution().in(this), ink, 0.45);
    }
    if (!item_.isEnabled) colour.setAlphaF(colour.alphaF() * 0.45f);
    return colour;
}

void PaneMenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (isCursor || hovering_) {
        QColor fill = palette::pixelInk().in(this);
        // The cursor's solid fill wins over the faint hover tint when a row has both.
        fill.setAlphaF(isCursor ? 1.0f : 0.12f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(path, fill);
    }
    const double middle = height() / 2.0;
    if (isCursor) {
        QPainterPath mark;
        mark.moveTo(6, middle - 4);
        mark.lineTo(12, middle);
        mark.lineTo(6, middle + 4);
        mark.closeSubpath();
        painter.fillPath(mark, palette::pixelPaper().in(this));
    }
    const QFont labelFont = uiFont(11.5);
    const QFontMetricsF labelMeasure(labelFont);
    painter.setFont(labelFont);
    painter.setPen(textColour());
    // drawText takes the baseline, so the ascent is added to the top of the centred line: in a row
    // 22 high, a font of height 14 and ascent 11 gives 4 + 11 = 15.
    painter.drawText(QPointF(18, (height() - labelMeasure.height()) / 2 + labelMeasure.ascent()),
                     item_.label);
    if (!item_.key.isEmpty()) {
        const QFont keyFont = uiFont(10);
        const QFontMetricsF keyMeasure(keyFont);
        painter.setFont(keyFont);
        painter.setPen((isCursor ? palette::pixelPaper() : palette::pixelMutedInk()).in(this));
        painter.drawText(QPointF(width() - keyMeasure.horizontalAdvance(item_.key) - 6,
                                 (height() - keyMeasure.height()) / 2 + keyMeasure.ascent()),
                         item_.key);
    }
}

PaneMenuView::PaneMenuView(QWidget* parent) : QWidget(parent), stack_(new QVBoxLayout(this)) {
    desktop::forceLightAppearance(*this);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    stack_->setContentsMargins(6, 6, 6, 6);
    stack_->setSpacing(1);
    stack_->setAlignment(Qt::AlignTop);
    setAccessibleRole(*this, QAccessible::PopupMenu);
    setAccessibleName(QStringLiteral("Actions"));
}

// The id under the cursor is noted before the list is replaced, and the cursor goes to the first
// new item with that id, or to the top if it is gone. An equal list returns early and leaves the
// row widgets and the cursor as they are.
void PaneMenuView::setItems(std::vector<PaneMenuItem> items) {
    std::optional<QString> noted;
    if (cursor_ >= 0 && cursor_ < static_cast<int>(items_.size()))
        noted = items_[static_cast<std::size_t>(cursor_)].id;
    if (items == items_) return;
    items_ = std::move(items);
    cursor_ = 0;
    if (noted) {
        const auto found =
            std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item.id == *noted; });
        if (found != items_.end()) cursor_ = static_cast<int>(found - items_.begin());
    }
    for (PaneMenuRow* row : rows_) delete row;
    rows_.clear();
    QPointer<PaneMenuView> menu(this);
    for (const PaneMenuItem& item : items_) {
        auto* row = new PaneMenuRow(item, this);
        row->onPress = [menu, item] {
            if (menu) menu->run(item);
        };
        stack_->addWidget(row);
        rows_.push_back(row);
    }
    refreshCursor();
}

// The cursor may rest on a disabled item, since moveCursor does not skip them, so the refusal has
// to happen here.
void PaneMenuView::run(const PaneMenuItem& item) {
    if (item.isEnabled && onRun) onRun(item);
}

void PaneMenuView::runCurrent() {
    // An empty list leaves cursor_ at 0, which the upper bound rejects.
    if (cursor_ >= 0 && cursor_ < static_cast<int>(items_.size()))
        run(items_[static_cast<std::size_t>(cursor_)]);
}

void PaneMenuView::moveCursor(int step) {
    if (items_.empty()) return;
    const int n = static_cast<int>(items_.size());
    // % keeps the sign of a negative operand, hence the added n and second %. With five items,
    // stepping -1 from 0 gives -1, then 4, the last row.
    cursor_ = ((cursor_ + step) % n + n) % n;
    refreshCursor();
}

void PaneMenuView::refreshCursor() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->isCursor = static_cast<int>(i) == cursor_;
        rows_[i]->update();
    }
}

// The 12 is the layout's left and right margins of 6. A widest row of 200 gives 212, while one of
// 150 gives 162 and is raised to the minimum of 190.
int PaneMenuView::preferredWidth() const {
    int widest = 0;
    for (const PaneMenuRow* row : rows_) widest = std::max(widest, row->preferredWidth());
    return rows_.empty() ? smallestMenu : std::max(widest + 12, smallestMenu);
}

void PaneMenuView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawPaneBox(painter, QRectF(rect()), this);
}

}  // namespace glim::app
