/*
 * Forwards the pane calls to the office panel controller, asking office() anew in each call
 * because the token behind it may have expired since the last one. Once it has, the show and
 * reveal calls do nothing.
 */
#include "Tinyquarter/Office/OfficePaneLink.hpp"

#include "Tinyquarter/Office/OfficePanelController.hpp"

namespace glim::app {

void OfficePaneLink::showNotice(const std::optional<std::string>& text, bool warning) {
    if (OfficePanelController* live = office()) live->showNotice(text, warning);
}

void OfficePaneLink::showApproval(const std::optional<QueueItem>& item, const std::set<std::string>& answered,
                                  const ApprovalQueue::Selections& selections,
                                  const ApprovalQueue::FreeText& freeText) {
    if (OfficePanelController* live = office()) live->showApproval(item, answered, selections, freeText);
}

void OfficePaneLink::revealDenyReason(const QueueItem& item) {
    if (OfficePanelController* live = office()) live->revealDenyReason(item);
}

void OfficePaneLink::revealAlwaysAllow(const QueueItem& item) {
    if (OfficePanelController* live = office()) live->revealAlwaysAllow(item);
}

// A caller cannot tell a gone office from one without a selection: both give none. The office is
// looked up once, so the test and the call use the same pointer.
std::optional<SessionID> OfficePaneLink::selectedSession() const {
    const OfficePanelController* live = office();
    return live ? live->selectedSession() : std::nullopt;
}

std::optional<QueueItem> OfficePaneLink::selectedItem() const {
    const OfficePanelController* live = office();
    return live ? live->selectedItem() : std::nullopt;
}

}  // namespace glim::app
