/*
 * Builds one block of labels and bars per harness and keeps the ages and countdowns in them
 * moving. A new set of harnesses tears down and rebuilds every block, and while building, the view
 * notes each label whose text depends on the time, together with its date. The tick then rewrites
 * just those labels, without touching the layout. The summaries are made at the rebuild and stay
 * as they are until the next one.
 */
#include "Tinyquarter/QueuePopover/Usage/UsageLimitsView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Usage/UsageBarView.hpp"
#include "Tinyquarter/QueuePopover/Usage/UsageLimitsText.hpp"
#include "Tinyquarter/Widgets/ColourDotView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cctype>
#include <optional>

namespace glim::app {

namespace {

// "#RRGGBB" only; anything else is no colour.
std::optional<QColor> colourFromHex(const std::string& text) {
    // Length and digits are checked first so that std::stoul below cannot throw or stop early:
    // "#1A2B3C" is parsed as 1A2B3C in base 16, while "#FFF" gives no colour.
    if (text.size() != 7 || text.front() != '#') return std::nullopt;
    for (std::size_t index = 1; index < text.size(); ++index)
        if (std::isxdigit(static_cast<unsigned char>(text[index])) == 0) return std::nullopt;
    return QColor::fromRgb(static_cast<QRgb>(std::stoul(text.substr(1), nullptr, 16)));
}

TextLabel::Style oneLine(double points, const Colour* colour, Qt::Alignment alignment = Qt::AlignLeft) {
    TextLabel::Style style{.points = points, .colour = colour, .alignment = alignment};
    style.lines.lineCap = 1;
    return style;
}

QWidget* fixedWidth(QWidget* widget, int width) {
    widget->setFixedWidth(width);
    return widget;
}

}  // namespace

UsageLimitsView::UsageLimitsView(Presentation presentation, QWidget* parent)
    : QWidget(parent), presentation_(presentation) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
}

void UsageLimitsView::setHarnesses(const std::vector<HarnessStatus>& harnesses, Date now) {
    // These lists hold bare pointers into the old blocks, so they are emptied before the blocks
    // go; otherwise a later refreshTimes would write to deleted labels.
    ageLabels_.clear();
    resetLabels_.clear();
    summaries_.clear();
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    // The widget lives on until the event loop deletes it, and hiding it keeps it from showing
    // beside the new blocks meanwhile.
    while (QLayoutItem* item = layout()->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A button among them may be running its own click.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const auto& status : harnesses) {
        summaries_.push_back(usage::summary(status, now));
        // One summary is added per block, so isEmpty tells whether there are blocks as well.
        layout()->addWidget(makeBlock(status, now));
    }
}

void UsageLimitsView::refreshTimes(Date now) {
    for (const auto& [label, updatedAt] : ageLabels_) label->setText(usage::ageText(updatedAt, now));
    for (const auto& [label, resetsAt] : resetLabels_) label->setText(usage::resetText(resetsAt, now));
}

// The block and its labels are created without a parent; they get one when their layouts are
// attached and setHarnesses adds the block to its own layout. A harness without a reading still
// gets its header, with a fixed text in place of the age.
QWidget* UsageLimitsView::makeBlock(const HarnessStatus& status, Date now) {
    auto* block = new QWidget;
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    const auto accent = colourFromHex(status.identity.accentHex);
    // An accent that does not parse falls back to the palette's secondary label colour.
    header->addWidget(accent ? new ColourDotView(*accent) : new ColourDotView(palette::secondaryLabel()), 0,
                      Qt::AlignVCenter);
    auto nameStyle = oneLine(12, nullptr);
    nameStyle.weight = QFont::DemiBold;
    auto* name = new TextLabel(status.identity.displayName, nameStyle);
    name->setObjectName("usageName");
    header->addWidget(name);
    header->addStretch(1);
    const Colour& ageColour =
        presentation_ == Presentation::hud ? palette::secondaryLabel() : palette::tertiaryLabel();
    auto* age =
        new TextLabel(status.usage ? usage::ageText(status.usage->updatedAt, now) : "no cached limit data",
                      oneLine(10.5, &ageColour, Qt::AlignRight));
    age->setObjectName("usageAge");
    header->addWidget(age);
    // Only an age made from a date is noted; the "no cached limit data" text must not be
    // overwritten by the tick.
    if (status.usage) ageLabels_.emplace_back(age, status.usage->updatedAt);
    rows->addLayout(header);

    // The conditional yields a temporary vector, which the range loop keeps alive to its end. What
    // must last longer, such as the reset date, is copied out.
    for (const auto& limit : status.usage ? status.usage->limits : std::vector<UsageLimit>{}) {
        auto* line = new QHBoxLayout;
        line->setSpacing(5);
        // The fixed widths of label, share and reset line the columns up across rows; the bar
        // takes the remaining width.
        line->addWidget(fixedWidth(new TextLabel(limit.label, oneLine(10.5, nullptr)), 68));
        auto* bar = new UsageBarView(usage::barColour(limit.usedPercent), limit.usedPercent);
        bar->setMinimumWidth(52);
        line->addWidget(bar, 1);
        auto percentStyle = oneLine(10.5, nullptr, Qt::AlignRight);
        percentStyle.weight = QFont::Medium;
        line->addWidget(
            fixedWidth(new TextLabel(usage::percentLeftText(limit.usedPercent), percentStyle), 56));
        // Without a reset date the label is empty but still added, so the bar does not grow into
        // its column.
        auto* reset = new TextLabel(limit.resetsAt ? usage::resetText(*limit.resetsAt, now) : "",
                                    oneLine(10, &palette::tertiaryLabel(), Qt::AlignRight));
        reset->setObjectName("usageReset");
        line->addWidget(fixedWidth(reset, 76));
        if (limit.resetsAt) resetLabels_.emplace_back(reset, *limit.resetsAt);
        rows->addLayout(line);
    }
    return block;
}

}  // namespace glim::app
