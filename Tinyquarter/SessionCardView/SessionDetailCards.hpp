#pragma once

#include "Tinyquarter/QueuePopover/Detail/SessionDetailView.hpp"
#include "Tinyquarter/SessionCardView/SessionActivityWidget.hpp"

#include <memory>

namespace glim::app {

class AgentIconRenderer;

// The queue surface's session detail made of the session cards: the card in the detail's
// style, the facts card, the recent activity in `presentation` and the HUD's Activity tab.
SessionDetailViews sessionDetailViews(std::shared_ptr<AgentIconRenderer> icons,
                                      SessionActivityWidget::Presentation presentation);

}  // namespace glim::app
