/*
 * Draws a clickable chip for one call type and reports a left press through onPress. Count and
 * shown state are fixed at construction, so the chip does not toggle itself: showing another state
 * takes a new chip. sizeHint and paintEvent measure with the same two fonts, which keeps the fixed
 * width in step with what is drawn.
 */
#include "Tinyquarter/Activity/FilterChipView.hpp"

#include "Tinyquarter/Activity/TypeMarkView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <cmath>

#include <fmt/format.h>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace glim::app {

// Takes `hidden`, the opposite of the constructor's `shown`. The type goes in as its enumerator's
// number, so reordering CallType changes the keys.
std::string FilterChipView::keyFor(CallType type, std::size_t count, bool hidden) {
    return fmt::format("{}|{}|{}", static_cast<int>(type), count, hidden ? "true" : "false");
}

FilterChipView::FilterChipView(CallType type, std::size_t count, bool shown, std::optional<int> number,
                               QWidget* parent)
    : QWidget(parent),
      type_(type),
      key_(keyFor(type, count, !shown)),
      title_(label(type) + " " + std::to_string(count)),
      count_(std::to_string(count)),
      shown_(shown) {
    const std::string name = TypeMarkView::spokenName(type);
    // The tip names what a press asks for, so it turns with the state; the accessible name stays
    // the same and the description carries the state as "1" or "0".
    std::string tip = (shown ? "Hide " : "Show ") + name;
    if (number) tip += fmt::format(" ({})", *number);
    setToolTip(plainTextToolTip(tip));
    setAccessibleRole(*this, QAccessible::CheckBox);
    setAccessibleName(QString::fromStdString("Show " + name + " calls"));
    setAccessibleDescription(shown ? QStringLiteral("1") : QStringLiteral("0"));
    setFixedSize(sizeHint());
}

QFont FilterChipView::labelFont() const {
    QFont font = uiFont(9.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    font.setStrikeOut(!shown_);
    return font;
}

QFont FilterChipView::countFont() const {
    QFont font = uiFont(9.5, QFont::Medium);
    font.setStrikeOut(!shown_);
    return font;
}

// The 28 is the 21 pixels before the text and 7 after it: text 40.3 wide gives 41 + 28 = 69.
QSize FilterChipView::sizeHint() const {
    const double width =
        QFontMetricsF(labelFont()).horizontalAdvance(QString::fromStdString(label(type_) + " ")) +
        QFontMetricsF(countFont()).horizontalAdvance(QString::fromStdString(count_));
    return {static_cast<int>(std::ceil(width)) + 28, 20};
}

void FilterChipView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    // The copy keeps the function alive if the action deletes this chip.
    if (const std::function<void()> action = onPress) action();
}

void FilterChipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QColor ink = (shown_ ? palette::label() : palette::tertiaryLabel()).in(this);
    QPainterPath shape;
    // Half a pixel in on each side, so the one-pixel outline is not clipped at the widget's edge.
    shape.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor base = palette::label().in(this);
    if (shown_) {
        base.setAlphaF(0.06f);
        painter.fillPath(shape, base);
    }
    base.setAlphaF(0.14f);
    painter.setPen(QPen(base, 1));
    painter.drawPath(shape);
    const QRectF swatch(8, (bounds.height() - 8) / 2, 8, 8);
    const QColor colour = palette::callTypeColour(type_).in(this);
    if (shown_) {
        painter.fillRect(swatch, colour);
    } else {
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
        // The two-pixel pen is centred on its path, so a rectangle one pixel in gives a hollow
        // swatch of the same 8 pixels as the filled one.
        painter.drawRect(swatch.adjusted(1, 1, -1, -1));
    }
    const QFontMetricsF labelMetrics(labelFont());
    // drawText wants the baseline, not the top; the count reuses this one so that both texts stand
    // level.
    const double y = std::floor((bounds.height() - labelMetrics.height()) / 2) + labelMetrics.ascent();
    painter.setPen(ink);
    painter.setFont(labelFont());
    const QString word = QString::fromStdString(label(type_) + " ");
    painter.drawText(QPointF(21, y), word);
    painter.setFont(countFont());
    painter.drawText(QPointF(21 + labelMetrics.horizontalAdvance(word), y), QString::fromStdString(count_));
}

}  // namespace glim::app
