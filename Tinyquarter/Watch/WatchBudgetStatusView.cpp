/*
 * Shows the state of one watched session in a tinted box. The constructor builds the widgets once
 * and leaves the box hidden; update() then fills them from the given info or hides the box again.
 * The evidence button is independent of that data and follows the callback set through
 * setOnShowEvidence().
 */
#include "Tinyquarter/Watch/WatchBudgetStatusView.hpp"

#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Handoff/AwayHandoffReader.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Team/TeamTexts.hpp"
#include "Tinyquarter/Watch/WatchBudgetBar.hpp"
#include "Tinyquarter/Watch/WatchLayout.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QPointer>
#include <QVBoxLayout>

namespace glim::app {

WatchBudgetStatusView::WatchBudgetStatusView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("watch-budget-status"));
    head_ = new PixelImageView;
    head_->setFixedSize(15, 15);
    title_ = new TextLabel("", {.points = 10.5, .weight = QFont::DemiBold});
    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    age_ = new TextLabel("", {.points = 10, .monospaced = true, .colour = &palette::secondaryLabel()});
    age_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    bar_ = new WatchBudgetBar;
    usage_ = new TextLabel("", {.points = 11, .monospaced = true});
    evidence_ = new PaneButton(QStringLiteral("What Watch reads"), PaneButton::Size::regular);
    evidence_->setPlain(true);
    evidence_->hide();
    const QPointer<WatchBudgetStatusView> self(this);
    // The callback is looked up at press time, so replacing it later needs no rewiring. The
    // QPointer covers a press that comes after the view is gone.
    evidence_->onPress = [self] {
        if (self && self->onShowEvidence_) self->onShowEvidence_();
    };
    // Takes the spare width of the row, so the button stays at the left.
    auto* trailing = new QWidget;
    trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QWidget* column = makeFullWidthColumn(
        {makeRowStack({head_, title_, age_}), bar_, usage_, makeRowStack({evidence_, trailing})}, 5);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeTintedBox(column, palette::accent(), 0.08, &palette::accent(), 0.35, 8));
    hide();
}

void WatchBudgetStatusView::setOnShowEvidence(std::function<void()> show) {
    onShowEvidence_ = std::move(show);
    // An empty function hides the button, so setting one and clearing it are the same call.
    evidence_->setVisible(static_cast<bool>(onShowEvidence_));
}

// This name hides QWidget::update(), so a plain repaint request on this type has to name the base
// class.
void WatchBudgetStatusView::update(const std::optional<WatchSessionInfo>& info, AgentIconRenderer* renderer,
                                   Date now) {
    setVisible(info.has_value());
    // The old texts stay in the hidden box and are replaced by the next call that has info.
    if (!info) return;
    std::optional<PixelImage> image;
    // Without a badge or a renderer no image is made, and the head gives up its place in the row.
    if (info->badge && renderer)
        image = renderer->watchBadgeImage(*info->badge, palette::windowBackground().in(this));
    head_->setVisible(image.has_value());
    head_->setImage(std::move(image));
    title_->setText(info->stateLine());
    title_->setColour(info->badge ? palette::accent() : palette::secondaryLabel());
    age_->setVisible(info->badge.has_value());
    age_->setText("since " + briefDuration(now.secondsSinceReferenceDate -
                                           info->selection.startedAt.secondsSinceReferenceDate));
    bar_->setAmount(info->calls);
    bar_->setLimit(info->callLimit);
    // The text gives the raw count while the bar stops at its limit: 7 calls with a limit of 5
    // read "7 of 5" beside a full bar.
    usage_->setText(std::to_string(info->calls) + " of " + std::to_string(info->callLimit) +
                    " letter attempts used");
    setToolTip(
        plainTextToolTip(info->stateLine() + " · " + info->coverageLine() + " · " + info->usageLine(now)));
}

}  // namespace glim::app
