/*
 * Builds the widgets a settings page is made of and returns them without a parent, for the caller
 * to place in a layout. Texts pass through one label helper; wrapping ones then go through fitted,
 * which needs the width the text will really get. That width is worked out from blockWidth less
 * margins, gaps and neighbours, so the numbers in the layouts and in the sums must change
 * together. Boxes, hairlines and dots look up their palette colour at every paint.
 */
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace glim::app::settingsForm {
namespace {

// The style holds the address of `colour`, not a copy, so a temporary must not be passed. Texts
// meant to wrap pass a lineCap of 0, single-line ones 1.
TextLabel* label(const std::string& text, double points, QFont::Weight weight, const Colour& colour,
                 int lineCap, bool monospaced = false) {
    TextLabel::Style style;
    style.points = points;
    style.weight = weight;
    style.colour = &colour;
    style.monospaced = monospaced;
    style.lines.lineCap = lineCap;
    return new TextLabel(text, style);
}

}  // namespace

TextLabel* fitted(TextLabel* label, int width) {
    label->setMinimumHeight(label->heightForWidth(width));
    return label;
}

Group::Group() : stack_(new QVBoxLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
}

void Group::addRow(QWidget* row) {
    // Three rows get two separators, none above the first or below the last.
    if (!rows_.empty()) stack_->addWidget(new Separator);
    stack_->addWidget(row);
    rows_.push_back(row);
}

void Group::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // Half a pixel in, so the 1-wide pen, centred on the path, covers whole pixels and is not cut
    // off at the widget's edge.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(box, palette::settingsGroupFill().in(this));
    painter.setPen(QPen(palette::settingsGroupBorder().in(this), 1));
    painter.drawPath(box);
}

Separator::Separator() {
    setFixedHeight(1);
}

void Separator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(14, 0, width() - 14, 1), palette::settingsGroupBorder().in(this));
}

QWidget* pageHeader(const std::string& title, const std::string& subtitle) {
    auto* header = new QWidget;
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(0, 0, 0, 4);
    stack->setSpacing(5);
    stack->addWidget(label(title, 20, QFont::Bold, palette::label(), 1));
    stack->addWidget(fitted(label(subtitle, 12, QFont::Normal, palette::secondaryLabel(), 0), blockWidth));
    return header;
}

Row row(const std::string& title, const std::string& subtitle, QWidget* trailing, QWidget* leading,
        int indent) {
    auto* view = new QWidget;
    view->setMinimumHeight(subtitle.empty() ? rowHeight : rowHeightWithSubtitle);
    auto* line = new QHBoxLayout(view);
    line->setContentsMargins(indent + 14, 7, 14, 7);
    line->setSpacing(0);
    if (leading) {
        line->addWidget(leading, 0, Qt::AlignVCenter);
        line->addSpacing(10);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch();
    TextLabel* titleLabel = label(title, 13, QFont::Normal, palette::label(), 1);
    texts->addWidget(titleLabel, 0, Qt::AlignLeft);
    // Made even for an empty subtitle, so Row never carries a null label. Its visibility is
    // settled below, once: a caller that means to fill it later passes " ".
    TextLabel* subtitleLabel = label(subtitle, 11, QFont::Normal, palette::secondaryLabel(), 0);
    // Repeats the layout's sums: 28 is the two side margins, 10 and 12 the gaps beside `leading`
    // and `trailing`. With no indent and a trailing control 100 wide, the subtitle is fitted at
    // 600 - 28 - 112 = 460.
    int textWidth = blockWidth - indent - 28;
    if (leading) textWidth -= leading->sizeHint().width() + 10;
    if (trailing) textWidth -= trailing->sizeHint().width() + 12;
    fitted(subtitleLabel, textWidth);
    texts->addWidget(subtitleLabel);
    texts->addStretch();
    line->addLayout(texts, 1);
    // Only once it has a parent: a widget shown without one maps as a window of its own.
    subtitleLabel->setVisible(!subtitle.empty());
    if (trailing) {
        line->addSpacing(12);
        line->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return {view, subtitleLabel, titleLabel};
}

QWidget* sectionLabel(const std::string& text, QWidget* accessory) {
    auto* view = new QWidget;
    auto* line = new QHBoxLayout(view);
    line->setContentsMargins(14, 4, 14, 4);
    line->addWidget(label(text, 11, QFont::DemiBold, palette::secondaryLabel(), 1), 1);
    if (accessory) {
        line->addSpacing(12);
        line->addWidget(accessory);
    }
    return view;
}

QWidget* note(const std::string& text) {
    // 28 is the inset of 14 on both sides, so the text is fitted at the 572 it gets.
    return inset(fitted(label(text, 11, QFont::Normal, palette::secondaryLabel(), 0), blockWidth - 28), 14);
}

TextLabel* caption(const std::string& text) {
    return fitted(label(text, 11, QFont::Normal, palette::tertiaryLabel(), 0), blockWidth);
}

QWidget* inset(QWidget* content, int inset) {
    auto* view = new QWidget;
    auto* line = new QHBoxLayout(view);
    line->setContentsMargins(inset, 0, inset, 0);
    line->addWidget(content);
    return view;
}

TextLabel* monospacedLabel(const std::string& text, double points) {
    TextLabel* shown = label(text, points, QFont::Normal, palette::label(), 1, true);
    // Truncation is not among label()'s parameters, so the style is read back, changed and set
    // again.
    TextLabel::Style style = shown->style();
    style.lines.truncation = TextLabel::Truncation::middle;
    shown->setStyle(style);
    shown->setToolTipText(text);
    return shown;
}

// `colour` is kept as a reference and read at every paint, so it must outlive this widget.
StatusText::StatusText(const std::string& text, const Colour& colour, double points)
    : colour_(colour), label_(label(text, points, QFont::Normal, palette::secondaryLabel(), 1)) {
    auto* line = new QHBoxLayout(this);
    // Leaves room for the dot: 7 wide, then 4 of gap.
    line->setContentsMargins(11, 0, 0, 0);
    line->addWidget(label_);
    // One line, cut where the row ends: the whole status shows on hover.
    setToolTip(QString::fromStdString(text));
}

void StatusText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_.in(this));
    // Centred on the height: 20 high puts the dot's top at 6.5, and dividing by 2.0 keeps that
    // half.
    painter.drawEllipse(QRectF(0, (height() - 7) / 2.0, 7, 7));
}

}  // namespace glim::app::settingsForm
