/*
 * Builds a card that stacks the given views and paints a toned frame behind them.
 */
#include "Tinyquarter/SessionPane/DecisionCardView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/TonedFrame.hpp"

#include <QVBoxLayout>

namespace glim::app {

// The tone is kept by address, so the colour passed in must outlive the card.
DecisionCardView::DecisionCardView(const Colour& tone, QWidget* parent) : QWidget(parent), tone_(&tone) {
    setFocusPolicy(Qt::NoFocus);
}

void DecisionCardView::paintEvent(QPaintEvent*) {
    paintTonedFrame(*this, *tone_, 8, 0.06, 0.4);
}

DecisionCardView* decisionCard(const std::vector<QWidget*>& views) {
    auto* card = new DecisionCardView(palette::caution());
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(decisionCardSpacing);
    // Adding a view makes the card its parent.
    for (QWidget* view : views) stack->addWidget(view);
    return card;
}

}  // namespace glim::app
