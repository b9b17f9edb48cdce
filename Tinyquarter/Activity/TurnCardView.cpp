/*
 * Builds a card about one turn once, in the constructor, then refreshes it through showStrip,
 * which pushes each new state into the same child widgets. The style fixed at construction decides
 * the spacing and whether the chip row and the line under it take part. Presses travel outwards: a
 * block's press goes through the strip's callback, a chip's through onFilter. The card does not
 * alter the set of hidden types itself, so a press changes the view once the host calls showStrip
 * with a new set.
 */
#include "Tinyquarter/Activity/TurnCardView.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "Tinyquarter/Activity/FilterChipView.hpp"
#include "Tinyquarter/Activity/TurnStripView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/FlowLayout.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace glim::app {

TurnCardView::TurnCardView(LogStyle style, QWidget* parent) : QWidget(parent), style_(style) {
    auto* title =
        new TextLabel("THIS TURN", {.points = 9, .weight = QFont::Bold, .colour = &palette::caution()});
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    counts_ = new TextLabel("", {.points = 11, .colour = &palette::secondaryLabel()});
    // The Ignored policy lets the counts take whatever width the fixed title and live marker
    // leave, so a long text does not force the card wider.
    counts_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    live_ = new TextLabel("● LIVE", {.points = 9, .weight = QFont::DemiBold, .colour = &palette::caution()});
    live_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(title, 0, Qt::AlignBaseline);
    heading->addWidget(counts_, 1, Qt::AlignBaseline);
    heading->addWidget(live_, 0, Qt::AlignBaseline);

    strip_ = new TurnStripView(style == LogStyle::rail ? 14 : 12);
    chipRow_ = new QWidget(this);
    chipLayout_ = new FlowLayout(chipRow_, 5, 5);
    // Styles other than rail hide the row here, and showStrip returns before it would show it
    // again.
    chipRow_->setVisible(style == LogStyle::rail);
    TextLabel::Style hiddenStyle{.points = 11, .colour = &palette::secondaryLabel()};
    hiddenStyle.lines.lineCap = 0;
    hiddenLine_ = new TextLabel("", hiddenStyle);
    hiddenLine_->hide();

    auto* stack = new QVBoxLayout(this);
    const int side = style == LogStyle::rail ? 10 : 8;
    stack->setContentsMargins(side, 7, side, 8);
    stack->setSpacing(style == LogStyle::rail ? 7 : 5);
    stack->addLayout(heading);
    stack->addWidget(strip_);
    stack->addWidget(chipRow_);
    stack->addWidget(hiddenLine_);
    setAccessibleRole(*this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("This turn"));
}

// The strip holds the one copy of this callback, so setting it again replaces the earlier one.
void TurnCardView::setOnSelect(std::function<void(const SessionLog::Strip::Block&)> onSelect) {
    strip_->onSelect = std::move(onSelect);
}

void TurnCardView::showStrip(const SessionLog::Strip& strip, const std::map<CallType, std::size_t>& counts,
                             const std::set<CallType>& hidden,
                             const std::optional<SessionLog::Key>& selectedRow) {
    std::string time;
    try {
        time = clock.format(strip.start.at);
    } catch (const Error&) {
        // A start that is no time shows none.
    }
    // Separate runs let the failure count alone take the negative colour. Three calls with one
    // failure read "3 calls · 1 failed · since" and the time, and a single call drops the plural
    // "s".
    std::vector<TextLabel::Run> runs;
    runs.push_back({strip.calls == 0 ? std::string("no calls")
                                     : fmt::format("{} call{}", strip.calls, strip.calls == 1 ? "" : "s")});
    if (strip.failed >= 1) {
        runs.push_back({" · "});
        runs.push_back({fmt::format("{} failed", strip.failed), &palette::negative()});
    }
    runs.push_back({time.empty() ? std::string(" · since") : " · since " + time});
    counts_->setRuns(runs);
    live_->setVisible(strip.isLive && style_ != LogStyle::card);
    // The hidden types go in as the strip's dimmed set: their blocks fade but keep their place.
    strip_->showStrip(strip, hidden, selectedRow);
    strip_->setVisible(strip.calls > 0);
    if (style_ != LogStyle::rail) return;

    std::vector<CallType> listed;
    std::vector<std::string> keys;
    for (const CallType type : allCallTypes) {
        const auto found = counts.find(type);
        const std::size_t count = found == counts.end() ? 0 : found->second;
        // A hidden type keeps its chip even with no calls, or there would be nothing to press to
        // bring it back. With three reads counted and a hidden type at zero, both are listed, in
        // the order of allCallTypes.
        if (count == 0 && !hidden.contains(type)) continue;
        listed.push_back(type);
        keys.push_back(FilterChipView::keyFor(type, count, hidden.contains(type)));
    }
    std::vector<std::string> shownKeys;
    for (const FilterChipView* chip : chips()) shownKeys.push_back(chip->key());
    // The wanted keys are compared with those of the chips in place, and equal lists leave the
    // widgets alone.
    if (keys != shownKeys) {
        // takeAt hands the item over to the caller, so both it and its widget are deleted here,
        // the widget first because it is reached through the item.
        while (QLayoutItem* item = chipLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (std::size_t j = 0; j < listed.size(); ++j) {
            const CallType type = listed[j];
            const auto found = counts.find(type);
            // The first nine chips get the numbers 1 to 9 (index 0 gets 1, index 8 gets 9); later
            // ones get none. The numbers follow the same order as chipTypes.
            auto* chip =
                new FilterChipView(type, found == counts.end() ? 0 : found->second, !hidden.contains(type),
                                   j < 9 ? std::optional<int>(static_cast<int>(j) + 1) : std::nullopt);
            // The guard turns null if the card is destroyed, and onFilter is looked up at press
            // time, so a callback set after the chips were built still works.
            const QPointer<TurnCardView> guard(this);
            chip->onPress = [guard, type] {
                if (guard && guard->onFilter) guard->onFilter(type);
            };
            chipLayout_->addWidget(chip);
            // A child created after its parent is on screen stays hidden until it is shown.
            chip->show();
        }
        chipRow_->updateGeometry();
    }
    chipRow_->setVisible(!listed.empty());

    std::vector<std::string> hiddenLabels;
    // Walking the listed types, not the set, gives the names the same order as the chips.
    for (const CallType type : listed)
        if (hidden.contains(type)) hiddenLabels.push_back(label(type));
    hiddenLine_->setVisible(!hiddenLabels.empty());
    // The label keeps its previous text here, which is why hiddenText checks visibility first.
    if (hiddenLabels.empty()) return;
    std::string names;
    for (const std::string& name : hiddenLabels) names += (names.empty() ? "" : ", ") + name;
    hiddenLine_->setRuns({{"Hiding "},
                          {names, &palette::label(), QFont::Medium},
                          {" from the log. The strip still counts them."}});
}

// Reads the chips back from the layout, in display order. The pointers stay owned by the widget
// tree and dangle once showStrip replaces the chips, so don't keep them across that call. Styles
// without chips give an empty list.
std::vector<FilterChipView*> TurnCardView::chips() const {
    std::vector<FilterChipView*> found;
    for (int i = 0; i < chipLayout_->count(); ++i)
        if (auto* chip = dynamic_cast<FilterChipView*>(chipLayout_->itemAt(i)->widget()))
            found.push_back(chip);
    return found;
}

std::vector<CallType> TurnCardView::chipTypes() const {
    std::vector<CallType> types;
    for (const FilterChipView* chip : chips()) types.push_back(chip->type());
    return types;
}

std::string TurnCardView::countsText() const {
    return counts_->text().toStdString();
}
// isHidden reports the label's own flag, not whether its ancestors are on screen, so the answer
// also holds before the card is shown.
std::string TurnCardView::hiddenText() const {
    return hiddenLine_->isHidden() ? "" : hiddenLine_->text().toStdString();
}
bool TurnCardView::liveShown() const {
    return !live_->isHidden();
}

void TurnCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of 1 leaves room for the outer half of the 1.5 wide outline, 0.75, which the
    // widget's edge would otherwise cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    QColor fill = palette::label().in(this);
    fill.setAlphaF(0.04f);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(palette::separator().in(this), 1.5));
    painter.drawPath(shape);
}

}  // namespace glim::app
