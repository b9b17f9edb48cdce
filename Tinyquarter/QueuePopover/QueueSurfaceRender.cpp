/*
 * Draws the queue surface from the current snapshot. renderQueue is the full pass: it records the
 * selection, throws the old rows away, builds new ones through renderRows, then refreshes the
 * panels, the rail and the keyboard, in an order where later steps read what earlier ones stored.
 * dwellTick is the light pass between renders, which updates waiting times and the open detail
 * without rebuilding the list. Row buttons lead back into the controller through guarded callbacks
 * that hold the item as it was drawn.
 */
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/ActivityText/DurationText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Common/QueueRowView.hpp"
#include "Tinyquarter/QueuePopover/Common/SectionHeaderView.hpp"
#include "Tinyquarter/QueuePopover/EmptyQueueText.hpp"
#include "Tinyquarter/QueuePopover/HudAgentCountText.hpp"
#include "Tinyquarter/QueuePopover/RequestRow.hpp"
#include "Tinyquarter/QueuePopover/Usage/UsageLimitsView.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Widgets/ReplacedRows.hpp"
#include "Tinyquarter/Widgets/SegmentedControl.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QScrollArea>
#include <QVBoxLayout>

namespace glim::app {
namespace {

// An empty result means no banner, and syncOwnerStatus then hides the label. Available and busy
// return at once; away and off go on to the loop, since those are the states that answer in the
// owner's place.
std::string bannerText(const Snapshot& snapshot) {
    std::string text;
    switch (snapshot.ownerStatus) {
        case OwnerStatus::available:
            return {};
        case OwnerStatus::busy:
            return "Busy — held for you, no notification.";
        case OwnerStatus::away:
            text = "Away — approvals denied, questions declined, with your standing instruction.";
            break;
        case OwnerStatus::off:
            text = "Off — denied and declined with a stop, and no invitation to retry.";
            break;
    }
    for (const HarnessStatus& harness : snapshot.harnesses) {
        // Names a harness that can settle approvals but cannot pass a reason on, because the
        // instruction mentioned above would not reach its agent. Each one adds a sentence with its
        // own leading space, so two of them read as two sentences after the main text.
        if (harness.capabilities.resolvesApprovals && !harness.capabilities.deliversDecisionReason) {
            text += " " + harness.identity.displayName + " is denied without the instruction.";
        }
    }
    return text;
}

// The switch has no default, so a compiler can warn when a new status is left out. The result is a
// reference because syncOwnerStatus keeps its address until the banner is coloured.
const Colour& bannerColour(OwnerStatus status) {
    switch (status) {
        case OwnerStatus::busy:
            return palette::accent();
        case OwnerStatus::away:
            return palette::caution();
        case OwnerStatus::off:
            return palette::negative();
        case OwnerStatus::available:
            break;
    }
    return palette::label();
}

}  // namespace

void QueueSurfaceController::syncOwnerStatus() {
    const OwnerStatus status = snapshot_ ? snapshot_->ownerStatus : OwnerStatus::available;
    // The enum's numeric value serves as the position in both the segmented control and the menu,
    // so the enumerators must stay in the same order as the entries of both.
    const auto index = static_cast<std::size_t>(status);
    ownerStatusControl_->setSelectedSegment(static_cast<int>(index));
    // Qt emits currentIndexChanged for a change made in code too, so a slot on that signal would
    // also hear this call; activated is emitted for the user's choices alone.
    if (ownerStatusMenu_) ownerStatusMenu_->setCurrentIndex(static_cast<int>(index));
    if (hudAgentCount_) hudAgentCount_->setText(hudAgentCountText(snapshot_ ? &*snapshot_ : nullptr));
    std::string text;
    const Colour* colour = &palette::label();
    // A persistence error takes the banner over from the status text, in the negative colour, even
    // when the status is available and would show no banner.
    if (snapshot_ && snapshot_->ownerStatusPersistenceError) {
        text = *snapshot_->ownerStatusPersistenceError;
        colour = &palette::negative();
    } else if (snapshot_) {
        text = bannerText(*snapshot_);
        colour = &bannerColour(status);
    }
    ownerStatusBanner_->setColour(*colour);
    ownerStatusBanner_->setText(text);
    ownerStatusBanner_->setVisible(!text.empty());
}

void QueueSurfaceController::renderQueue(const std::vector<QueueItem>& items, std::size_t selectedIndex) {
    // Both are cleared first, so an index past the end leaves no selection behind. With an empty
    // list, index 0 is already past the end.
    renderedSelection_.reset();
    renderedOpenAction_.reset();
    if (selectedIndex < items.size()) {
        renderedSelection_ = items[selectedIndex];
        renderedOpenAction_ = openActionFor(items[selectedIndex].request);
    }
    lastRenderedItems_ = items;
    syncOwnerStatus();
    // Emptied together with the rows its labels belong to; renderRows fills both again.
    dwellLabels_.clear();
    removeRows(*queueRows_);
    renderUnwatched();
    const Snapshot* snapshot = snapshot_ ? &*snapshot_ : nullptr;
    // Must come before renderRows, which asks the roster which sessions are on the floor.
    roster_->rebuildFloorFilter(snapshot);
    renderRows(items, selectedIndex);
    renderRoster();
    if (answered_) answered_->render(snapshot);
    usage_->render(snapshot, setup_.clock->now());
    renderHandoffs(setup_.clock->now());
    renderSessionDetail(setup_.clock->now());
    // Reads renderedSelection_, so it depends on the selection having been stored at the top of
    // this pass.
    refreshHUDSessionPane(items, setup_.clock->now());
    updateDetailRail();
    // Composing takes the keyboard to the rail's window, so only once the rail shows.
    if (paneHost_) paneHost_->composeIfShown();
    updateRailKey();
    const bool hud = setup_.presentation == SurfacePresentation::hud;
    const bool collapsed = !hud && approvalsCollapsed();
    approvalsHeader_->setCollapsed(collapsed);
    const bool focused = setup_.content == SurfaceContent::focusedApproval;
    // A focused approval is shown whatever the other settings. The HUD hides the section when
    // renderRows displayed no row, even if items wait on another floor; the popover goes by the
    // collapsed state alone.
    queueSection_->setVisible(focused || (hud ? !lastDisplayedItemsEmpty_ : !collapsed));
    fitScrollToContent();
    // Scrolling waits until the section's visibility and the scroll area's size are settled.
    if (hud) scrollToSelection();
    if (onDidRender) onDidRender();
}

// In the HUD the digit hints are hidden while the rail is visible; in other presentations they
// stay. Hints are found by object name at any depth, so a row whose hint has another name is
// passed over.
void QueueSurfaceController::showRowAnswerKeys() {
    const bool digitsReachList = setup_.presentation != SurfacePresentation::hud || !rail_->isVisible();
    for (QWidget* hint : queueSection_->findChildren<QWidget*>(QStringLiteral("queue-request-answer-keys")))
        hint->setVisible(digitsReachList);
}

void QueueSurfaceController::scrollToSelection() {
    for (QueueRowView* row : queueSection_->findChildren<QueueRowView*>()) {
        // isHidden is true just for widgets hidden explicitly, so rows still count when the window
        // itself has not been shown yet.
        if (row->isHidden() || !row->isSelected()) continue;
        // The rows were just added; their places are known once the list is laid out.
        content_->layout()->activate();
        static_cast<QScrollArea*>(scroll_)->ensureWidgetVisible(row, 0, 6);
        return;
    }
}

// Expects queueRows_ to be empty already. The selected index refers to the whole list, not to the
// rows left after the floor filter, so if the selected item is on another floor no row is drawn as
// selected.
void QueueSurfaceController::renderRows(const std::vector<QueueItem>& items, std::size_t selectedIndex) {
    const Date now = setup_.clock->now();
    // The popover hands a rule or a reason on; the HUD composes it in its pane.
    const bool popover = setup_.presentation == SurfacePresentation::popover;
    std::size_t shown = 0;
    std::size_t elsewhere = 0;
    // A confirmation lasts while its request is listed and still needs one.
    std::optional<QueueItem> stillConfirming;
    // No value means no filter and every item gets a row, whereas an empty set would hide them
    // all.
    const std::optional<std::set<SessionID>> onFloor =
        roster_->sessionsOnFloor(snapshot_ ? &*snapshot_ : nullptr);
    for (std::size_t index = 0; index < items.size(); ++index) {
        const QueueItem& item = items[index];
        if (onFloor && !onFloor->contains(item.request.session())) {
            // With five items of which two are off the floor, shown ends at 3 and elsewhere at 2:
            // the header says "3 need you" and the label "2 more waiting on other repos".
            ++elsewhere;
            continue;
        }
        ++shown;
        // Id and session must both match, and the item as it is now must still allow a confirmed
        // approval; otherwise the row falls back to its ordinary buttons.
        const bool confirming = confirmingApproval_ && confirmingApproval_->id() == item.id() &&
                                confirmingApproval_->request.session() == item.request.session() &&
                                item.allowsConfirmedApproval();
        if (confirming) stillConfirming = item;
        const std::optional<SessionOpener::Action> open = openActionFor(item.request);
        const RequestRowContext context{
            .item = item,
            .selected = index == selectedIndex,
            .snapshot = snapshot_ ? &*snapshot_ : nullptr,
            .now = now,
            .officeAnswers = static_cast<bool>(onReveal_),
            .composesRule = popover ? static_cast<bool>(onRevealAlwaysAllow) : paneHost_ != nullptr,
            .composesReason = popover ? static_cast<bool>(onRevealDenyReason) : paneHost_ != nullptr,
            .openTitle = open ? std::optional<std::string>(open->title()) : std::nullopt,
            .confirming = confirming,
            .iconRenderer = setup_.iconRenderer.get(),
            .explanations = explanations_.get(),
        };
        const QPointer<QueueSurfaceController> guard(this);
        const PendingRequestID id = item.id();
        // The callbacks run long after this loop, so they hold their own copy of the item or id
        // instead of a reference into `items`, and a guard that turns null once the controller is
        // gone.
        RequestRowActions actions{
            .select =
                [guard, id] {
                    if (!guard) return;
                    // Choosing another row drops a confirmation in progress; choosing the row
                    // being confirmed keeps it.
                    if (guard->confirmingApproval_ && guard->confirmingApproval_->id() != id)
                        guard->confirmingApproval_.reset();
                    guard->handoffs_->takeQueueFocus();
                    guard->selectRow(id);
                },
            .approve =
                [guard, item] {
                    if (guard)
                        guard->performQueueAction([item](ApprovalQueue& queue) {
                            return queue.decide(item, {ApprovalDecision::Approve{}}, ResolutionRoute::owner);
                        });
                },
            .askToApprove =
                [guard, item] {
                    if (guard) guard->askToApprove(item);
                },
            .approveConfirmed =
                [guard, item] {
                    if (guard) guard->approveConfirmed(item);
                },
            .cancelApproval =
                [guard] {
                    if (guard) guard->cancelApproval();
                },
            .deny =
                [guard, item] {
                    if (guard)
                        guard->performQueueAction([item](ApprovalQueue& queue) {
                            return queue.decide(
                                item, {ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}},
                                ResolutionRoute::owner);
                        });
                },
            .chooseOption =
                [guard, item](int option) {
                    if (guard)
                        guard->performQueueAction([item, option](ApprovalQueue& queue) {
                            // The button may sit on a row that is not selected, so the queue's
                            // selection is moved to this item before the option is submitted.
                            queue.select(item.id());
                            return queue.chooseOptionAndSubmit(item, option);
                        });
                },
            .passThrough =
                [guard, item] {
                    if (guard)
                        guard->performQueueAction(
                            [item](ApprovalQueue& queue) { return queue.passThrough(item); });
                },
            .alwaysAllow =
                [guard, item] {
                    // The flag says what to compose: true for an always-allow rule, false for a
                    // deny reason.
                    if (guard) guard->revealForComposing(item, true);
                },
            .denyWithReason =
                [guard, item] {
                    if (guard) guard->revealForComposing(item, false);
                },
            .open =
                [guard, open] {
                    // The action was worked out when the row was drawn, so the click does what the
                    // button's title said.
                    if (guard && open) guard->openSession(*open);
                },
            .explain =
                [guard, item] {
                    if (guard) guard->presentExplanation(item, true);
                },
        };
        const RequestRow row = makeRequestRow(context, actions);
        queueRows_->addWidget(row.view);
        // Shown at once: a child added to a shown window stays hidden until the next turn of the
        // event loop, and the list would be measured without it.
        row.view->show();
        dwellLabels_.push_back({row.dwell, item.request});
    }
    // Replaces the stored item with its current copy, or clears it when no row matched. An item
    // filtered off the floor was skipped before the check, so that ends its confirmation as well.
    confirmingApproval_ = std::move(stillConfirming);
    lastDisplayedItemsEmpty_ = shown == 0;
    hiddenElsewhereLabel_->setText(elsewhere == 1
                                       ? "1 more waiting on another repo"
                                       : std::to_string(elsewhere) + " more waiting on other repos");
    // A count of zero still gets a text above, but the label is hidden. A collapsed popover hides
    // it too, along with the list.
    hiddenElsewhereLabel_->setVisible(
        elsewhere > 0 && !(setup_.presentation == SurfacePresentation::popover && approvalsCollapsed()));
    if (shown == 0) {
        renderEmptyState(elsewhere > 0);
        return;
    }
    countLabel_->setColour(palette::caution());
    countLabel_->setText(std::to_string(shown) + (shown == 1 ? " needs you" : " need you"));
}

void QueueSurfaceController::renderEmptyState(bool hiddenElsewhere) {
    const bool hud = setup_.presentation == SurfacePresentation::hud;
    const bool somethingElseWaits = snapshot_ && !snapshot_->agentsWithOwedWork().empty();
    countLabel_->setColour(hud ? palette::secondaryLabel() : palette::tertiaryLabel());
    // Items on another floor win over owed work: "none here" is shown even if agents also owe
    // something. "all clear" needs both to be absent.
    countLabel_->setText(hiddenElsewhere ? "none here" : somethingElseWaits ? "0 waiting" : "all clear");
    auto* empty = new TextLabel(emptyQueueText(setup_.presentation, somethingElseWaits, integrationWatch_),
                                {.points = 12, .colour = &palette::secondaryLabel()});
    empty->setObjectName(QStringLiteral("queue-empty-state"));
    queueRows_->addWidget(empty);
    empty->show();
}

void QueueSurfaceController::dwellTick() {
    const Date now = setup_.clock->now();
    for (const DwellLabel& dwell : dwellLabels_) {
        // A label can be destroyed before the next render clears this list, hence the check.
        if (dwell.label) dwell.label->setText(compactDurationText(dwell.request.waitTime(now)));
    }
    usage_->refreshTimes(now);
    if (answered_) answered_->refreshWaiting(now);
    // The times above are updated even when the rail is hidden; the detail and the pane's wait are
    // skipped then.
    if (!rail_->isVisible()) return;
    renderSessionDetail(now);
    if (paneHost_ && paneHost_->shows()) paneHost_->pane().refreshWait();
}

}  // namespace glim::app
