/*
 * Gathers the pane's commands: it lists the menu's items, places the menu over the pane, runs the
 * chosen item and starts the Watch dialogs. menuItems() and runMenuItem() are joined by the item
 * ids alone, so an id must be the same in both. Opening and closing the menu rebuild the pane with
 * its scroll position kept, because other views depend on the menu's state through the pane. Rule,
 * deny reason and diff commands pass straight to requestArea_. Callbacks given to the Watch hold a
 * QPointer and compare the session before they touch the pane.
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "Tinyquarter/Keys/KeyHintText.hpp"
#include "Tinyquarter/Office/PaneWatch.hpp"
#include "Tinyquarter/OutcomeText/OutcomeMessage.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Watch/WatchBudgetStatusView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace glim::app {

namespace {

constexpr int menuInset = 14;
constexpr int menuGap = 4;

}  // namespace

void SessionPaneView::makeFirstResponder() {
    if (isVisible()) setFocus(Qt::OtherFocusReason);
}

void SessionPaneView::beginAlwaysAllow() {
    requestArea_->beginAlwaysAllow();
}

void SessionPaneView::beginDenyWithReason() {
    requestArea_->beginDenyWithReason();
}

// An item is listed when both the card and the callback behind it allow it. A new item also needs
// a branch in runMenuItem(), or choosing it merely closes the menu.
std::vector<PaneMenuItem> SessionPaneView::menuItems() const {
    using Tone = PaneButton::Tone;
    std::vector<PaneMenuItem> items;
    if (!card_) return items;
    // A recorded session offers its id and nothing else, even if the other callbacks are set.
    if (card_->isRecorded) {
        if (cardActions_.copyID) items.push_back({"Copy id", "i", Tone::neutral, true, "copy-id"});
        return items;
    }
    if (cardActions_.copyResume) items.push_back({"Copy resume", "c", Tone::neutral, true, "copy-resume"});
    if (cardActions_.copyID) items.push_back({"Copy id", "i", Tone::neutral, true, "copy-id"});
    if (cardActions_.open && sessionOpenAction)
        items.push_back({QString::fromStdString(sessionOpenAction->title()),
                         QString::fromStdString(keyHintText("\u2318\u23ce")), Tone::neutral, true,
                         "open-session"});
    if (card_->canSetPassthrough && host().setPassthrough)
        items.push_back({card_->isPassthrough ? "Turn off passthrough" : "Enable passthrough", "t",
                         Tone::neutral, true, "toggle-session-passthrough"});
    // During the check the item keeps its place and id but changes its label, and its fourth value
    // turns false.
    if (interrupt_.canInterrupt())
        items.push_back({interrupt_.isPreparing() ? "Checking turn\u2026" : "Interrupt\u2026", "z",
                         Tone::caution, !interrupt_.isPreparing(), "interrupt-session"});
    if (canWatch()) {
        items.push_back({QString::fromStdString(watch_->watchMenuTitle(card_->session)), "w", Tone::neutral,
                         true, "watch-session"});
        items.push_back({"What Watch reads\u2026", "", Tone::neutral, true, "watch-evidence"});
    }
    if (canDismiss()) items.push_back({"Dismiss", "x", Tone::caution, true, "dismiss-session"});
    if (canFollow())
        items.push_back(
            {isFollowing_ ? "Show card" : "Follow activity", "l", Tone::neutral, true, "menu-follow"});
    return items;
}

// The menu gives way to an approval, an expanded diff and an interrupt target waiting for
// confirmation. With no items there is no menu either, so openMenu() never shows an empty one.
bool SessionPaneView::hasMenu() const {
    return card_ && !(request_ && request_->isApproval()) && !requestArea_->diff().isExpanded() &&
           !interrupt_.target() && !menuItems().empty();
}

void SessionPaneView::openMenu() {
    if (!hasMenu()) return;
    // The view is made at the first opening and used again later; as a child of the pane it is
    // deleted with it.
    if (!menuView_) {
        menuView_ = new PaneMenuView(this);
        menuView_->setObjectName(QStringLiteral("paneMenu"));
        QPointer<SessionPaneView> self(this);
        menuView_->onRun = [self](const PaneMenuItem& item) {
            if (self) self->runMenuItem(item);
        };
    }
    // Set before positionMenu(), which returns at once while the flag is false. The items go in
    // before it too, since the menu's width and height are asked from the view.
    isMenuOpen_ = true;
    menuView_->setItems(menuItems());
    menuView_->show();
    menuView_->raise();
    positionMenu();
    rebuildKeepingScroll();
    makeFirstResponder();
}

// Does nothing when the menu is shut, so callers such as setFollowing() need not ask first and
// cause no extra rebuild.
void SessionPaneView::closeMenu() {
    if (!isMenuOpen_) return;
    dismissMenu();
    rebuildKeepingScroll();
}

// Hides the menu without a rebuild, which closeMenu() adds. openMenu() creates menuView_ before it
// sets the flag, so an open menu has a view here.
void SessionPaneView::dismissMenu() {
    if (!isMenuOpen_) return;
    isMenuOpen_ = false;
    menuView_->setItems({});
    menuView_->hide();
}

void SessionPaneView::toggleMenu() {
    if (isMenuOpen_)
        closeMenu();
    else
        openMenu();
}

void SessionPaneView::runMenuItem(const PaneMenuItem& item) {
    closeMenu();
    // The card and callbacks may have changed since the items were listed, so the branches for
    // copying, opening, passthrough, Watch, follow and dismiss test their conditions again. A
    // choice that no longer applies does nothing.
    if (!card_) return;
    const QString& id = item.id;
    if (id == "copy-resume" && cardActions_.copyResume)
        cardActions_.copyResume();
    else if (id == "copy-id" && cardActions_.copyID)
        cardActions_.copyID();
    else if (id == "open-session" && cardActions_.open && sessionOpenAction)
        cardActions_.open(*sessionOpenAction);
    else if (id == "toggle-session-passthrough" && card_->canSetPassthrough && host().setPassthrough)
        host().setPassthrough(card_->session, !card_->isPassthrough);
    else if (id == "interrupt-session")
        interrupt_.prepare();
    else if (id == "watch-session" && canWatch())
        openWatch();
    else if (id == "watch-evidence" && canWatch())
        showWatchEvidence();
    else if (id == "menu-follow" && canFollow())
        setFollowing(!isFollowing_);
    else if (id == "dismiss-session" && canDismiss())
        cardActions_.dismiss();
}

// Puts the menu's bottom edge just above the action band, or above the status label when the band
// is hidden. In a pane 300 wide a preferred width of 320 becomes 272. With the anchor's top at 400
// the bottom is 396, so a menu 150 high starts at 246. A menu too tall for the room starts at 0.
void SessionPaneView::positionMenu() {
    if (!isMenuOpen_ || !menuView_) return;
    const int width = std::min(this->width() - 2 * menuInset, menuView_->preferredWidth());
    const int height = menuView_->sizeHint().height();
    const QWidget* anchor = actionBand_.view->isVisibleTo(this) ? actionBand_.view : statusLabel_;
    const int bottom =
        anchor->isVisibleTo(this) ? anchor->geometry().top() - menuGap : this->height() - menuInset;
    menuView_->setGeometry(menuInset, std::max(0, bottom - height), std::max(width, 0), height);
    menuView_->raise();
}

// Keeps the menu attached to the action band and the log and diff fitted to the body. The base
// class returns false, so the watched widgets still get their events.
bool SessionPaneView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == actionBand_.view &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        positionMenu();
    if (watched == bodyScroll_->viewport() && event->type() == QEvent::Resize) {
        fitTailLog();
        // The body's scroll view changes height without the pane when the bands around it do.
        requestArea_->diff().fitExpanded();
    }
    return QWidget::eventFilter(watched, event);
}

void SessionPaneView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    positionMenu();
    requestArea_->diff().fitExpanded();
}

bool SessionPaneView::canDismiss() const {
    return card_ && card_->dismissable && cardActions_.dismiss;
}

// Recorded sessions and cards with a parent are left out before the Watch is asked about the
// harness.
bool SessionPaneView::canWatch() const {
    return card_ && !card_->isRecorded && !card_->parent && watch_ != nullptr &&
           watch_->canWatch(card_->session.harness);
}

void SessionPaneView::setWatch(PaneWatch* watch) {
    watch_ = watch;
}

void SessionPaneView::updateWatchLine() {
    WatchBudgetStatusView& line = *identity_->watchLine();
    line.update(watchInfo(), icons_, currentTime());
    // The empty function replaces an earlier callback, so the line offers no evidence once the
    // session cannot be watched.
    line.setOnShowEvidence(canWatch() ? weakly([](SessionPaneView& pane) { pane.showWatchEvidence(); })
                                      : std::function<void()>{});
}

void SessionPaneView::openWatch() {
    if (!canWatch()) return;
    QPointer<SessionPaneView> self(this);
    const SessionID session = card_->session;
    // The Watch holds what the flow wrote before it reports, so the Watch line and button are drawn
    // again with the word: a host's own redraw may come later (the HUD's reads the queue first).
    watch_->presentWatch(session, window(), [self, session](const std::string& message) {
        // The flow can end after the pane has moved to another session; its message is then
        // dropped rather than shown under the wrong card.
        if (!self || !self->card_ || self->card_->session != session) return;
        self->showStatus(message, palette::secondaryLabel());
        self->rebuildKeepingScroll();
    });
}

void SessionPaneView::showWatchEvidence() {
    if (!canWatch()) return;
    QPointer<SessionPaneView> self(this);
    const SessionID session = card_->session;
    // Both callbacks share this test. The first also wants the pane's window visible, while the
    // second needs only the same session.
    const auto shows = [self, session] { return self && self->card_ && self->card_->session == session; };
    watch_->showEvidencePreview(
        session, window(), [self, shows] { return shows() && self->window() && self->window()->isVisible(); },
        [self, shows](const std::optional<std::string>& message) {
            if (shows()) self->showStatus(message, palette::secondaryLabel());
        });
}

void SessionPaneView::setExplanations(Explanations* explanations) {
    requestArea_->setExplanations(explanations);
}

void SessionPaneView::toggleDiff() {
    requestArea_->toggleDiff();
}

void SessionPaneView::selectFile(int index) {
    requestArea_->selectFile(index);
}

void SessionPaneView::scrollBody(int delta) {
    QScrollBar* bar = bodyScroll_->verticalScrollBar();
    // With the bar at 80 and a maximum of 100, a delta of 40 stops at 100.
    bar->setValue(std::clamp(bar->value() + delta, 0, bar->maximum()));
}

}  // namespace glim::app
