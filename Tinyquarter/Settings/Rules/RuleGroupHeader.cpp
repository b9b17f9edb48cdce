/*
 * Draws the heading row of a rule group: a chevron, the repository title and the number of rules.
 * Clicks on the chevron and left presses on the row both end in toggle, which only calls onToggle.
 * The header does not record whether it is collapsed; setCollapsed has to be called to change the
 * chevron.
 */
#include "Tinyquarter/Settings/Rules/RuleGroupHeader.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Rules/SymbolButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace glim::app {

RuleGroupHeader::RuleGroupHeader(const std::string& title, const std::string& path, std::size_t count,
                                 bool collapsed)
    : chevron_(new SymbolButton("chevron.down", 9, palette::secondaryLabel())) {
    setFixedHeight(height);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(4, 0, 14, 0);
    line->setSpacing(0);
    chevron_->setFixedSize(14, 14);
    connect(chevron_, &QAbstractButton::clicked, this, [this] { toggle(); });
    line->addWidget(chevron_, 0, Qt::AlignVCenter);
    line->addSpacing(4);

    TextLabel* titleLabel = settingsForm::monospacedLabel(title, 11);
    titleLabel->setColour(palette::secondaryLabel());
    // The visible title may be shortened, so the path is there on hover.
    titleLabel->setToolTipText(path);
    line->addWidget(titleLabel, 1, Qt::AlignVCenter);
    line->addSpacing(8);

    TextLabel::Style style;
    style.points = 11;
    style.colour = &palette::tertiaryLabel();
    count_ = new TextLabel(count == 1 ? "1 rule" : std::to_string(count) + " rules", style);
    // Keeps the count at its own width; the title, with stretch 1, takes up the remaining space.
    count_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    line->addWidget(count_, 0, Qt::AlignVCenter);
    // Sets the symbol and its label together, replacing the one the chevron was created with.
    setCollapsed(collapsed);
}

void RuleGroupHeader::toggle() {
    // An unset callback makes the click do nothing.
    if (onToggle) onToggle();
}

void RuleGroupHeader::setCollapsed(bool collapsed) {
    if (collapsed)
        chevron_->setSymbol("chevron.right", "Expand");
    else
        chevron_->setSymbol("chevron.down", "Collapse");
}

void RuleGroupHeader::mousePressEvent(QMouseEvent* event) {
    // Other buttons keep the default handling, so a right press does not fold the group.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    toggle();
}

}  // namespace glim::app
