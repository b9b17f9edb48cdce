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

void SessionPaneView::wireCompositions() {
    QPointer<SessionPaneView> self(this);
    const auto rebuildPane = [self] {
        if (self) self->rebuildKeepingScroll();
    };
    rule_.onRebuild = rebuildPane;
    denyReason_.onRebuild = rebuildPane;
    rule_.onBegin = [self] {
        if (self) self->denyReason_.suspend();
    };
    const auto showOutcome = [self](const ResolutionOutcome& outcome) {
        if (!self) return;
        const OutcomeSentence sentence = resolutionOutcomeMessage(outcome);
        self->showStatus(sentence.text, sentence.colour);
    };
    rule_.onOutcome = showOutcome;
    denyReason_.onOutcome = showOutcome;
    denyReason_.onKeyboardBack = [self] {
        if (!self) return;
        if (self->window() != nullptr && !self->window()->isActiveWindow()) self->window()->activateWindow();
        self->makeFirstResponder();
    };
    denyReason_.onStatus = [self](const std::string& text, const Colour& colour) {
        if (self) self->showStatus(text, colour);
    };
    rule_.onAlwaysAllow = [self](const QueueItem& item, ApprovalRuleMatch match, OutcomeReply reply) {
        if (self && self->host().alwaysAllow) self->host().alwaysAllow(item, match, std::move(reply));
    };
    denyReason_.onDenyWithReason = [self](const QueueItem& item, const std::string& reason,
                                          OutcomeReply reply) {
        if (self && self->host().denyWithReason) self->host().denyWithReason(item, reason, std::move(reply));
    };
}

void SessionPaneView::makeFirstResponder() {
    if (isVisible()) setFocus(Qt::OtherFocusReason);
}

void SessionPaneView::decide(const ApprovalDecision& decision) {
    if (host().decide) host().decide(decision);
}

void SessionPaneView::beginAlwaysAllow() {
    if (!request_ || !request_->offersRule() || !host().alwaysAllow) return;
    if (rule_.begin()) makeFirstResponder();
}

void SessionPaneView::beginDenyWithReason() {
    if (!request_ || !request_->canDenyWithReason() || !host().denyWithReason) return;
    diff_->collapse();
    if (window() != nullptr) window()->activateWindow();
    denyReason_.begin();
}

std::vector<PaneMenuItem> SessionPaneView::menuItems() const {
    using Tone = PaneButton::Tone;
    std::vector<PaneMenuItem> items;
    if (!card_) return items;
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

bool SessionPaneView::hasMenu() const {
    return card_ && !(request_ && request_->isApproval()) && !diff_->isExpanded() && !interrupt_.target() &&
           !menuItems().empty();
}

void SessionPaneView::openMenu() {
    if (!hasMenu()) return;
    if (!menuView_) {
        menuView_ = new PaneMenuView(this);
        menuView_->setObjectName(QStringLiteral("paneMenu"));
        QPointer<SessionPaneView> self(this);
        menuView_->onRun = [self](const PaneMenuItem& item) {
            if (self) self->runMenuItem(item);
        };
    }
    isMenuOpen_ = true;
    menuView_->setItems(menuItems());
    menuView_->show();
    menuView_->raise();
    positionMenu();
    rebuildKeepingScroll();
    makeFirstResponder();
}

void SessionPaneView::closeMenu() {
    if (!isMenuOpen_) return;
    dismissMenu();
    rebuildKeepingScroll();
}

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

bool SessionPaneView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == actionBand_.view &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        positionMenu();
    if (watched == bodyScroll_->viewport() && event->type() == QEvent::Resize) {
        fitTailLog();
        // The body's scroll view changes height without the pane when the bands around it do.
        diff_->fitExpanded();
    }
    return QWidget::eventFilter(watched, event);
}

void SessionPaneView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    positionMenu();
    diff_->fitExpanded();
}

bool SessionPaneView::canDismiss() const {
    return card_ && card_->dismissable && cardActions_.dismiss;
}

bool SessionPaneView::canWatch() const {
    return card_ && !card_->isRecorded && !card_->parent && watch_ != nullptr &&
           watch_->canWatch(card_->session.harness);
}

void SessionPaneView::setWatch(PaneWatch* watch) {
    watch_ = watch;
}

void SessionPaneView::updateWatchLine() {
    watchLine_->update(watchInfo(), icons_, currentTime());
    watchLine_->setOnShowEvidence(canWatch() ? weakly([](SessionPaneView& pane) { pane.showWatchEvidence(); })
                                             : std::function<void()>{});
}

void SessionPaneView::openWatch() {
    if (!canWatch()) return;
    QPointer<SessionPaneView> self(this);
    const SessionID session = card_->session;
    // The Watch holds what the flow wrote before it reports, so the Watch line and button are drawn
    // again with the word: a host's own redraw may come later (the HUD's reads the queue first).
    watch_->presentWatch(session, window(), [self, session](const std::string& message) {
        if (!self || !self->card_ || self->card_->session != session) return;
        self->showStatus(message, palette::secondaryLabel());
        self->rebuildKeepingScroll();
    });
}

void SessionPaneView::showWatchEvidence() {
    if (!canWatch()) return;
    QPointer<SessionPaneView> self(this);
    const SessionID session = card_->session;
    const auto shows = [self, session] { return self && self->card_ && self->card_->session == session; };
    watch_->showEvidencePreview(
        session, window(), [self, shows] { return shows() && self->window() && self->window()->isVisible(); },
        [self, shows](const std::optional<std::string>& message) {
            if (shows()) self->showStatus(message, palette::secondaryLabel());
        });
}

void SessionPaneView::setExplanations(Explanations* explanations) {
    explainObservation_.reset();
    explanations_ = explanations;
    if (!explanations_) return;
    QPointer<SessionPaneView> self(this);
    explainObservation_ = explanations_->observe([self] {
        if (self && self->card_) self->rebuildKeepingScroll();
    });
}

bool SessionPaneView::isReadingExplanation() const {
    return explanations_ && request_ && explanations_->state(*request_).isReading();
}

std::optional<ExplainProvider> SessionPaneView::footerExplainProvider() const {
    if (!explanations_ || !request_ || !request_->isApproval() || diff_->isExpanded() ||
        !request_->fileChanges().empty())
        return std::nullopt;
    return explanations_->availableProvider(*request_);
}

bool SessionPaneView::canReadScript() const {
    const ApprovalRequest* approval = request_ ? request_->request.approvalRequest() : nullptr;
    return explanations_ && approval && approval->shellCommand && request_->fileChanges().empty() &&
           !diff_->isExpanded() && explanations_->canOpenScriptReader(*request_);
}

Explanations::ReaderCallbacks SessionPaneView::readerCallbacks() {
    QPointer<SessionPaneView> self(this);
    const std::optional<PendingRequestID> shown = request_ ? std::optional(request_->id()) : std::nullopt;
    const auto stillShown = [self, shown] { return self && self->request_ && self->request_->id() == shown; };
    return {.onDecide =
                [self, stillShown](const ApprovalDecision& decision) {
                    if (stillShown()) self->decide(decision);
                },
            .onDenyWithReason =
                [self, stillShown] {
                    if (!stillShown()) return;
                    self->beginDenyWithReason();
                    if (self->window() != nullptr) self->window()->raise();
                },
            .onClose =
                [self] {
                    if (self) self->makeFirstResponder();
                },
            .window = [self]() -> QWidget* { return self ? self->window() : nullptr; },
            .typingField = [self]() -> QWidget* {
                return self && self->denyReason_.isComposing() ? self->denyReason_.field() : nullptr;
            }};
}

void SessionPaneView::toggleDiff() {
    if (!request_ || !diff_->toggle(request_->fileChanges())) return;
    rebuild();
    bodyScroll_->verticalScrollBar()->setValue(0);
    makeFirstResponder();
}

void SessionPaneView::selectFile(int index) {
    if (!request_ || !diff_->select(index, request_->fileChanges())) return;
    rebuild();
    bodyScroll_->verticalScrollBar()->setValue(0);
    makeFirstResponder();
}

void SessionPaneView::scrollBody(int delta) {
    QScrollBar* bar = bodyScroll_->verticalScrollBar();
    bar->setValue(std::clamp(bar->value() + delta, 0, bar->maximum()));
}

}  // namespace glim::app
