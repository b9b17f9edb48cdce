/*
 * Paints the small fixed-style pieces of a summary card with QPainter and supplies the ink colours
 * they share. Setters store what to draw and ask Qt for a repaint, plus a new layout pass when the
 * size can change; the paint handlers then resolve each colour against the widget being painted.
 * The strip and the inset paint only their rounded background and leave the text to child widgets
 * in a layout, while the chip measures and draws its own text.
 */
#include "Tinyquarter/Summary/SummaryCardWidgets.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Widgets/PaneBox.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace glim::app {

namespace summaryink {
// Each colour is a function-local static, so its address stays the same for the whole run; chips
// keep and compare such addresses.
const Colour& ink() {
    static const Colour colour = Colour::fixed(0x23213A);
    return colour;
}
const Colour& mutedInk() {
    static const Colour colour = Colour::fixed(0x55516E);
    return colour;
}
const Colour& chipText() {
    static const Colour colour = Colour::fixed(0xECE8F7);
    return colour;
}
const Colour& stripTitle() {
    static const Colour colour = Colour::fixed(0xF2C14E);
    return colour;
}
const Colour& insetFill() {
    static const Colour colour = Colour::adaptive(0xF4F4F4, 0x1A1A1A);
    return colour;
}
}  // namespace summaryink

namespace {

constexpr double chipInset = 6;
constexpr double squareSize = 6;
constexpr double squareGap = 4;

}  // namespace

SummaryCardSurface::SummaryCardSurface(QWidget* parent) : QWidget(parent) {
    desktop::forceLightAppearance(*this);
}

void SummaryCardSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawPaneBox(painter, QRectF(rect()), this);
}

// The ink pointer starts at a real colour, so it can be dereferenced before any `setInk`. With a
// fixed size policy the layout holds the chip at its `sizeHint`.
SummaryChipView::SummaryChipView(Style style, QWidget* parent)
    : QWidget(parent), style_(style), ink_(&summaryink::ink()) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Hides `QWidget::font`, so measuring and painting use the same face and a font set on the widget
// has no effect here.
QFont SummaryChipView::font() const {
    return uiFont(9, QFont::Bold);
}

void SummaryChipView::setText(std::string_view text) {
    // Escaping comes before the comparison, so `text_` holds the shown form and that form is also
    // what gets measured.
    QString shown = QString::fromStdString(escapeControlCharacters(text, TabsAndLineFeeds::escape));
    if (shown == text_) return;
    text_ = std::move(shown);
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void SummaryChipView::setInk(const Colour& ink) {
    // Compares addresses, not colour values. The chip keeps only the pointer, so the colour must
    // outlive it.
    if (&ink == ink_) return;
    ink_ = &ink;
    update();
}

void SummaryChipView::setSquare(std::optional<QColor> square) {
    if (square == square_) return;
    square_ = std::move(square);
    updateGeometry();
    update();
}

// 6 without a square, 6 + 6 + 4 = 16 with one.
double SummaryChipView::textLeft() const {
    return chipInset + (square_ ? squareSize + squareGap : 0);
}

QSize SummaryChipView::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Rounded up so the text is not clipped: with a square and an advance of 30.2, 16 + 30.2 + 6 =
    // 52.2 gives 53.
    return {static_cast<int>(std::ceil(textLeft() + metrics.horizontalAdvance(text_) + chipInset)),
            static_cast<int>(std::ceil(metrics.height() + 4))};
}

void SummaryChipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QColor textColour;
    // A filled chip ignores `ink_`; only the outlined style uses it, for both border and text.
    if (style_ == Style::filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(summaryink::ink().in(this));
        painter.drawRoundedRect(bounds, 4, 4);
        textColour = summaryink::chipText().in(this);
    } else {
        textColour = ink_->in(this);
        painter.setPen(QPen(textColour, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1-wide pen straddles its path, so the half-pixel inset keeps the whole stroke inside:
        // at width 40 the path runs from 0.5 to 39.5.
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    if (square_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*square_);
        painter.drawRect(QRectF(chipInset, (bounds.height() - squareSize) / 2, squareSize, squareSize));
    }
    painter.setFont(font());
    painter.setPen(textColour);
    painter.drawText(bounds.adjusted(textLeft(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

InkStripView::InkStripView(const std::string& title, QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 4, 3);
    layout->setSpacing(6);
    auto* label =
        new TextLabel(title, {.points = 9, .weight = QFont::Bold, .colour = &summaryink::stripTitle()});
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    // Adding the content to the layout makes it a child of the strip, which then deletes it. Its
    // stretch of 1 gives it the width the fixed title leaves.
    layout->addWidget(content, 1, Qt::AlignVCenter);
}

void InkStripView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(summaryink::ink().in(this));
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
}

MonoInsetView::MonoInsetView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    label_ = new TextLabel(
        "", {.points = 10.5, .monospaced = true, .lines = {.truncation = TextLabel::Truncation::middle}});
    // Ignoring the width hint keeps a long command from widening the card; the label takes the
    // width it is given.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label_);
}

void MonoInsetView::setText(std::string_view text) {
    label_->setText(text);
    label_->setToolTipText(text);
    // The margins around the label belong to the inset, so it carries the tooltip as well.
    setToolTip(plainTextToolTip(text));
}

void MonoInsetView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(summaryink::insetFill().in(this));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

}  // namespace glim::app
