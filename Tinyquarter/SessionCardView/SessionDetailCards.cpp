/*
 * Supplies the factories a session detail calls to make its cards, activity view and rail, with
 * the renderer and presentation bound in advance.
 */
#include "Tinyquarter/SessionCardView/SessionDetailCards.hpp"

#include "Tinyquarter/Activity/SessionRail.hpp"
#include "Tinyquarter/SessionCardView/SessionCardWidget.hpp"

namespace glim::app {

SessionDetailViews sessionDetailViews(std::shared_ptr<AgentIconRenderer> icons,
                                      SessionActivityWidget::Presentation presentation) {
    SessionDetailViews views;
    // Capturing the shared_ptr keeps the renderer alive while a copy of this factory exists; a
    // card gets only the raw pointer.
    views.cards = [icons](SessionCardView::Style style,
                          const std::string& placeholder) -> std::unique_ptr<SessionCardView> {
        return std::make_unique<SessionCardWidget>(placeholder, style, icons.get());
    };
    views.activity = [presentation]() -> std::unique_ptr<SessionActivityView> {
        return std::make_unique<SessionActivityWidget>(presentation);
    };
    views.rail = makeSessionRail;
    return views;
}

}  // namespace glim::app
