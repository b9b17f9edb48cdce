/*
 * Builds the session's own controls: the grouped action buttons, the compact row with menu, watch
 * and key hints, and the toggle that discloses the session details. What appears follows from
 * card_, the handlers that are set and the interrupt state. opensSessionAboveFooter() is shared
 * with the approval footer, so that one place is not offered twice. Presses reach the pane through
 * weakly(), and several test their conditions again because the pane can change after a button is
 * built.
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "Tinyquarter/Office/PaneWatch.hpp"
#include "Tinyquarter/SessionPane/PaneButtonRow.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>

#include <algorithm>

namespace glim::app {

namespace {

// The width and gap given to pairButtons() for grouping; sessionActionViews() makes one row of
// each group it returns.
constexpr int pairedWidth = 292;
constexpr int pairedSpacing = 6;

}  // namespace

bool SessionPaneView::opensSessionAboveFooter() const {
    // Under a waiting approval the session's actions show only once its details are disclosed.
    const bool actionsShown = !request_ || !request_->isApproval() || sessionDetailsExpanded_;
    // Covers the cases in which the session's open button does not show: a recorded card, an
    // interrupt with a target, an expanded diff, undisclosed details, or no action or handler. The
    // footer relies on the same answer, so a new condition for the button belongs here and not at
    // the place where it is built.
    return card_ && !card_->isRecorded && !interrupt_.target() && !requestArea_->diff().isExpanded() &&
           actionsShown && cardActions_.open && sessionOpenAction;
}

std::vector<QWidget*> SessionPaneView::sessionActionViews() {
    using Tone = PaneButton::Tone;
    // A waiting approval's footer below says that esc closes.
    std::vector<QWidget*> legend;
    if (!request_ || !request_->isApproval()) legend.push_back(legendLabel({"esc close"}, 10));
    if (card_ && card_->isRecorded) {
        // A recorded session offers its id and no other action. Without a copyID handler the
        // separator goes too, which leaves the legend, itself empty under a waiting approval.
        if (!cardActions_.copyID) return legend;
        std::vector<QWidget*> views{
            separatorBox(),
            buttonRow({paneButton("Copy id  i", Tone::neutral, weakly([](SessionPaneView& pane) {
                                      if (pane.cardActions_.copyID) pane.cardActions_.copyID();
                                  }))},
                      true)};
        views.insert(views.end(), legend.begin(), legend.end());
        return views;
    }
    if (interrupt_.target()) return interrupt_.confirmationViews();

    std::vector<QWidget*> buttons;
    if (cardActions_.copyResume)
        buttons.push_back(paneButton("Copy resume  c", Tone::neutral, weakly([](SessionPaneView& pane) {
                                         if (pane.cardActions_.copyResume) pane.cardActions_.copyResume();
                                     })));
    if (cardActions_.copyID)
        buttons.push_back(paneButton("Copy id  i", Tone::neutral, weakly([](SessionPaneView& pane) {
                                         if (pane.cardActions_.copyID) pane.cardActions_.copyID();
                                     })));
    // A true answer includes sessionOpenAction being set, so its title can be read here. It may be
    // gone by the time of the press, hence the second test in the handler.
    if (opensSessionAboveFooter())
        buttons.push_back(paneButton(sessionOpenAction->title() + "  \u2318\u23ce", Tone::neutral,
                                     weakly([](SessionPaneView& pane) {
                                         if (pane.cardActions_.open && pane.sessionOpenAction)
                                             pane.cardActions_.open(*pane.sessionOpenAction);
                                     })));
    // The label names what a press will do, not the present state: with isPassthrough set it reads
    // "Turn off passthrough".
    if (card_ && card_->canSetPassthrough && host().setPassthrough) {
        PaneButton* passthrough = paneButton(
            card_->isPassthrough ? "Turn off passthrough  t" : "Enable passthrough  t", Tone::neutral,
            weakly([](SessionPaneView& pane) { pane.togglePassthrough(); }), "toggle-session-passthrough");
        passthrough->setToolTip(
            QStringLiteral("Send this agent's approvals and questions to its original harness. Cleared by "
                           "Busy, Away or Off."));
        buttons.push_back(passthrough);
    }
    // While the turn is being checked the button stays but is disabled, so a second click cannot
    // start prepare() again.
    if (interrupt_.canInterrupt()) {
        PaneButton* interrupt =
            paneButton(interrupt_.isPreparing() ? "Checking turn\u2026" : "Interrupt\u2026  z", Tone::caution,
                       weakly([](SessionPaneView& pane) { pane.interrupt_.prepare(); }), "interrupt-session");
        interrupt->setEnabled(!interrupt_.isPreparing());
        buttons.push_back(interrupt);
    }
    // canDismiss() is asked again at the press, because its answer can have changed since the
    // button was built.
    if (canDismiss())
        buttons.push_back(paneButton("Dismiss  x", Tone::caution, weakly([](SessionPaneView& pane) {
                                         if (pane.canDismiss()) pane.cardActions_.dismiss();
                                     }),
                                     "dismiss-session"));
    std::vector<QWidget*> views{separatorBox()};
    for (const std::vector<QWidget*>& group : pairButtons(buttons, pairedWidth, pairedSpacing))
        views.push_back(buttonRow(group, true));
    views.insert(views.end(), legend.begin(), legend.end());
    return views;
}

std::vector<QWidget*> SessionPaneView::actionsRowViews() {
    if (interrupt_.target()) return interrupt_.confirmationViews();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("pane-actions"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const std::vector<PaneMenuItem> items = menuItems();
    if (!items.empty()) {
        PaneButton* menu = paneButton("Menu  m", PaneButton::Tone::neutral,
                                      weakly([](SessionPaneView& pane) { pane.toggleMenu(); }), "pane-menu");
        menu->setAccessibleName(QStringLiteral("Actions"));
        menu->setCheckable(true);
        // The button is made anew on each call, so the open state has to be carried over from
        // isMenuOpen_.
        menu->setChecked(isMenuOpen_);
        layout->addWidget(menu, 0, Qt::AlignVCenter);
    }
    if (canWatch()) {
        // canWatch() has to vouch for both watch_ and card_, as neither is tested here.
        const std::string title = watch_->watchMenuTitle(card_->session);
        PaneButton* watch = paneButton(title + "  w", PaneButton::Tone::neutral,
                                       weakly([](SessionPaneView& pane) { pane.openWatch(); }), "pane-watch");
        // The accessible name leaves out the key hint that the visible title ends with.
        watch->setAccessibleName(QString::fromStdString(title));
        layout->addWidget(watch, 0, Qt::AlignVCenter);
    }
    // The legend follows the menu, so a key is named only where its item exists: with "copy-id"
    // alone it holds just "i id". The follow view has its own keys and skips this lookup.
    const auto has = [&items](const char* id) {
        return std::any_of(items.begin(), items.end(),
                           [id](const PaneMenuItem& item) { return item.id == id; });
    };
    std::vector<std::string> legend;
    if (isFollowViewShown()) {
        legend = {"j k move", "\u23ce open"};
    } else {
        if (has("copy-resume")) legend.push_back("c resume");
        if (has("copy-id")) legend.push_back("i id");
        if (has("open-session")) legend.push_back("\u2318\u23ce open");
    }
    // The keys read whole on a line of their own below the buttons, which leave them no room.
    TextLabel* keys = nullptr;
    if (!legend.empty()) {
        keys = legendLabel(legend, 10.5);
        // The line settings are replaced as a whole while the rest of the style stays, including
        // the 10.5 points just set. The object name from legendLabel() gives way to this row's
        // own.
        TextLabel::Style style = keys->style();
        style.lines = {.lineCap = 0};
        keys->setStyle(style);
        keys->setObjectName(QStringLiteral("pane-action-keys"));
    }
    layout->addStretch(1);
    // The follow view's jump control, or the hint that esc closes.
    auto* trailing = new QWidget;
    trailing->setObjectName(QStringLiteral("actionTrailingSlot"));
    (new QHBoxLayout(trailing))->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    // Stored before updateJumpControl() runs, so that the member already points at this row's slot
    // during the call.
    actionTrailingSlot_ = trailing;
    updateJumpControl();
    if (keys) return {row, keys};
    return {row};
}

std::vector<QWidget*> SessionPaneView::detailsDisclosureViews() {
    PaneButton* disclosure =
        paneButton(sessionDetailsExpanded_ ? "\u25be Session details" : "\u25b8 Session details",
                   PaneButton::Tone::neutral,
                   weakly([](SessionPaneView& pane) { pane.toggleSessionDetails(); }), "session-details");
    disclosure->setPlain(true);
    disclosure->setCheckable(true);
    disclosure->setChecked(sessionDetailsExpanded_);
    // Leaves out the triangle, which is there for the eye; the checked state tells assistive tools
    // whether the details are open.
    disclosure->setAccessibleName(QStringLiteral("Session details"));
    return {disclosure};
}

void SessionPaneView::toggleSessionDetails() {
    // The flag also feeds opensSessionAboveFooter(), so under a waiting approval a toggle can move
    // the open button between the footer and the session's actions. That is why more than the
    // details has to be rebuilt.
    sessionDetailsExpanded_ = !sessionDetailsExpanded_;
    rebuildKeepingScroll();
}

void SessionPaneView::togglePassthrough() {
    // Repeats the test made when the button was built, then asks the host for the opposite of the
    // card's current value. card_ itself is not changed here.
    if (card_ && card_->canSetPassthrough && host().setPassthrough)
        host().setPassthrough(card_->session, !card_->isPassthrough);
}

}  // namespace glim::app
