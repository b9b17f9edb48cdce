/*
 * Lists the widgets of the question area, in order from top to bottom. A question that cannot be
 * answered here first gets a warning row naming where to answer and, if the host can open that
 * place, a button for it; the views of questions_ follow in either case.
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "Tinyquarter/SessionPane/PaneButtonRow.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"

namespace glim::app {

std::vector<QWidget*> SessionPaneView::questionAreaViews(const QueueItem& item, const InputRequest& request,
                                                         const RowsByLabel& rows) {
    std::vector<QWidget*> views;
    if (!item.canAnswerHere()) {
        // The later source wins: the harness name gives way to the "answer in" row, and both give
        // way to the surface named by the request.
        std::string place = card_ ? card_->harnessName : std::string();
        if (const auto answerIn = rows.find("answer in"); answerIn != rows.end())
            place = answerIn->second.value;
        if (request.whereToGo && request.whereToGo->surface) place = *request.whereToGo->surface;
        views.push_back(factRow(
            {.label = "Read-only \u00b7 Answer in", .value = place, .tone = SessionCard::Tone::warning}));
        if (requestOpenAction && host().openRequest) {
            auto* filler = new QWidget;
            filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            views.push_back(buttonRow({paneButton(requestOpenAction->title(), PaneButton::Tone::neutral,
                                                  weakly([](SessionPaneView& pane) {
                                                      // Checked again on the press, because the action or
                                                      // the host's callback may have gone since the button
                                                      // was made.
                                                      if (pane.requestOpenAction && pane.host().openRequest)
                                                          pane.host().openRequest(*pane.requestOpenAction);
                                                  })),
                                       filler},
                                      false));
        }
    }
    for (QWidget* view : questions_.views()) views.push_back(view);
    return views;
}

}  // namespace glim::app
