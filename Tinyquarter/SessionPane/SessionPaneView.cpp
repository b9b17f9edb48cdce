/*
 * Builds the widgets of a session's detail pane once, then refreshes their content as the host
 * pushes new state. That state enters through update(), which compares it with the members it is
 * about to overwrite, resets what belonged to the old session or request, works out where things
 * can be opened and then rebuilds. The request area, the keys, the interrupt flow and the follow
 * face share the pane's state and call back into it through handlers wired in makeParts().
 * Sections of the pane are bands, containers that stay hidden until fillBand() gives them views.
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Activity/LogStackView.hpp"
#include "Tinyquarter/Activity/SessionRelationshipView.hpp"
#include "Tinyquarter/Activity/TurnCardView.hpp"
#include "Tinyquarter/Keys/KeyForEvent.hpp"
#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Recovery/RecoveryStatusView.hpp"
#include "Tinyquarter/SessionPane/PaneBodyView.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace glim::app {

// The order matters here. The column must hold the scroll area, and the body must exist, before
// makeParts() builds the parts that refer to them. The first rebuild() comes last because it needs
// those parts; no card is set yet, so it draws the empty state.
SessionPaneView::SessionPaneView(AgentIconRenderer* icons, desktop::UiTimers& timers, QWidget* parent)
    : QWidget(parent), icons_(icons), timers_(timers) {
    setObjectName(QStringLiteral("sessionPane"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(14, 14, 14, 14);
    column_->setSpacing(12);

    parentBand_ = makeBand("parentBand");
    column_->addWidget(parentBand_.view);

    portrait_ = std::make_unique<PortraitBand>(icons_, timers_);
    column_->addWidget(portrait_->view());

    identityBand_ = makeBand("identityBand");
    identity_ = std::make_unique<PaneIdentity>(*identityBand_.layout, secondaryTextColour());
    column_->addWidget(identityBand_.view);

    bodyScroll_ = new QScrollArea;
    bodyScroll_->setObjectName(QStringLiteral("bodyScroll"));
    bodyScroll_->setFrameShape(QFrame::NoFrame);
    bodyScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The body follows the viewport's width, so with the horizontal bar switched off its text has
    // to wrap; extra height scrolls instead.
    bodyScroll_->setWidgetResizable(true);
    bodyScroll_->setMinimumHeight(24);
    bodyScroll_->viewport()->setAutoFillBackground(false);
    bodyScroll_->setAutoFillBackground(false);
    body_ = new PaneBodyView;
    body_->setObjectName(QStringLiteral("bodyStack"));
    auto* bodyStack = new QVBoxLayout(body_);
    bodyStack->setContentsMargins(0, 0, 0, 0);
    bodyStack->setSpacing(12);
    circlesBand_ = makeBand("circlesBand");
    faultBand_ = makeBand("faultBand");
    leadUpBand_ = makeBand("leadUpBand");
    approvalBand_ = makeBand("approvalBand");
    sessionActionsBand_ = makeBand("sessionActionsBand");
    recordBand_ = makeBand("recordBand");
    relationshipBand_ = makeBand("relationshipBand");
    relationships_ = new SessionRelationshipView;
    relationships_->setShowsParent(false);
    relationships_->setIconRenderer(icons_);
    // The host's action is looked up at the moment of the click, so the host may set or replace it
    // after the pane is built. With no action set, the click does nothing.
    relationships_->onSelectSession = [this](const SessionID& session) {
        if (OfficeSessionPane::actions.selectSession) OfficeSessionPane::actions.selectSession(session);
    };
    relationshipBand_.layout->addWidget(relationships_);
    detailsDisclosureBand_ = makeBand("detailsDisclosureBand");
    spendBand_ = makeBand("spendBand");
    turnCard_ = new TurnCardView(LogStyle::pane);
    turnCard_->setObjectName(QStringLiteral("turnCard"));
    turnCard_->hide();
    tailStack_ = makeBand("tailStack");
    tailStack_.layout->setSpacing(5);
    tailLog_ = new LogStackView;
    tailLog_->setObjectName(QStringLiteral("tailLog"));
    tailLog_->hide();
    recoveryView_ = new RecoveryStatusView;
    recoveryView_->hide();
    // This list decides the order from top to bottom, which differs from the order the bands were
    // made in: the approval comes before what led up to it, and the session's actions come after
    // the turn card.
    for (QWidget* each :
         {circlesBand_.view, faultBand_.view, approvalBand_.view, leadUpBand_.view, recordBand_.view,
          relationshipBand_.view, detailsDisclosureBand_.view, spendBand_.view,
          static_cast<QWidget*>(turnCard_), sessionActionsBand_.view, tailStack_.view})
        bodyStack->addWidget(each);
    // Top-aligned by what is left below, which keeps heights that follow the width.
    bodyStack->addStretch(1);
    // Placed rows give the tail and the expanded preview the room they may take.
    body_->onLaidOut = [this] {
        fitTailLog();
        requestArea_->diff().fitExpanded();
    };
    bodyScroll_->setWidget(body_);
    // The body draws no background of its own: setWidget turns filling on.
    body_->setAutoFillBackground(false);
    bodyScroll_->viewport()->installEventFilter(this);
    // The stretch of 1 gives the body the spare height of the column, while the bands above and
    // below stay at the height they need and do not scroll with it.
    column_->addWidget(bodyScroll_, 1);

    circlesFooterBand_ = makeBand("circlesFooterBand");
    column_->addWidget(circlesFooterBand_.view);
    statusLabel_ =
        new TextLabel("", {.points = 11, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 2}});
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->hide();
    column_->addWidget(statusLabel_);
    answerBand_ = makeBand("answerBand");
    column_->addWidget(answerBand_.view);
    actionBand_ = makeBand("actionBand");
    column_->addWidget(actionBand_.view);
    actionBand_.view->installEventFilter(this);

    // Asks for the global button state rather than tracking press events, so a press that a child
    // widget handled counts too. The cursor is mapped into the pane's coordinates because rect()
    // is local.
    mouseIsDownInside = [this] {
        return (QGuiApplication::mouseButtons() & Qt::LeftButton) && window() != nullptr &&
               rect().contains(mapFromGlobal(QCursor::pos()));
    };
    setFocusPolicy(Qt::ClickFocus);
    makeParts();
    hide();
    rebuild();
}

SessionPaneView::~SessionPaneView() = default;

// Creates the parts and connects their callbacks. The handlers hold a QPointer, which turns null
// when the pane is destroyed, so a late call does nothing instead of touching a dead widget. The
// request area must come before the keys, which are given a reference to it.
void SessionPaneView::makeParts() {
    QPointer<SessionPaneView> self(this);
    const auto rebuildPane = [self] {
        if (self) self->rebuildKeepingScroll();
    };
    const auto showPaneStatus = [self](const std::optional<std::string>& text, const Colour& colour) {
        if (self) self->showStatus(text, colour);
    };
    const auto keyboardBack = [self] {
        if (self) self->makeFirstResponder();
    };
    interrupt_.onRebuild = rebuildPane;
    interrupt_.onStatus = showPaneStatus;

    requestArea_ = std::make_unique<PaneRequestArea>(shown(), *this, *bodyScroll_, icons_);
    requestArea_->onRebuild = rebuildPane;
    // Unlike rebuildPane, this drops the scroll position: it rebuilds, moves to the top and takes
    // the keyboard back. The scroll value is set after the rebuild so that it applies to the new
    // content.
    requestArea_->onRebuildFromTop = [self] {
        if (!self) return;
        self->rebuild();
        self->bodyScroll_->verticalScrollBar()->setValue(0);
        self->makeFirstResponder();
    };
    requestArea_->onKeyboardBack = keyboardBack;
    requestArea_->onStatus = showPaneStatus;
    requestArea_->opensSessionAbove = [self] { return self && self->opensSessionAboveFooter(); };
    keys_ = std::make_unique<PaneKeys>(PaneKeys::Pane{.shown = shown(),
                                                      .onDismissCircles = onDismissCircles,
                                                      .interrupt = interrupt_,
                                                      .requestArea = *requestArea_},
                                       keyActions());

    // The index is the scroll area's place in the column. The parent band, portrait and identity
    // band were added first at 0, 1 and 2, so it is 3. Adding a widget above the body changes the
    // number without changing this line.
    follow_ = std::make_unique<FollowFace>(*column_, column_->indexOf(bodyScroll_), icons_, timers_);
    follow_->onShowCard = [self] {
        if (self) self->setFollowing(false);
    };
    follow_->onToggleBubble = [self] {
        if (!self) return;
        self->bubbleExpanded_ = !self->bubbleExpanded_;
        self->rebuildKeepingScroll();
    };
    follow_->onToggleRow = [self](const SessionLog::Row& row) {
        if (self) self->toggleActivity(row);
    };
    follow_->onFollowingChanged = [self] {
        if (self) self->updateJumpControl();
    };
    // Asks the provider afresh on each call, so the follow face gets the log of the card shown now
    // and not of the one shown when it was wired. No card or no provider gives no log.
    follow_->currentLog = [self]() -> std::optional<SessionLog> {
        if (!self || !self->card_ || !self->logProvider) return std::nullopt;
        return self->logProvider(self->card_->session);
    };
    turnCard_->setOnSelect([self](const SessionLog::Strip::Block& block) {
        if (self) self->followTarget(block.row);
    });
}

PaneShown SessionPaneView::shown() {
    return {.host = OfficeSessionPane::actions,
            .cardActions = cardActions_,
            .card = card_,
            .request = request_,
            .sessionOpenAction = sessionOpenAction,
            .requestOpenAction = requestOpenAction,
            .repositoryOpenAction = repositoryOpenAction};
}

// The action receives the live pane as its argument, so callers need not capture it themselves.
// Once the pane is gone, the handler returns without running the action.
std::function<void()> SessionPaneView::weakly(std::function<void(SessionPaneView&)> act) {
    QPointer<SessionPaneView> self(this);
    return [self, act = std::move(act)] {
        if (self) act(*self);
    };
}

// The lookups return null when the menu is closed or the follow view is not shown. The actions
// that return a bool say whether they applied: toggleFollowing gives false and changes nothing
// while canFollow() is false, for instance while a request waits.
PaneKeys::Actions SessionPaneView::keyActions() {
    QPointer<SessionPaneView> self(this);
    return {.openMenu = [self]() -> PaneMenuView* {
                return self && self->isMenuOpen_ ? self->menuView_ : nullptr;
            },
            .closeMenu =
                [self] {
                    if (self) self->closeMenu();
                },
            .showMenu =
                [self] {
                    if (!self || !self->hasMenu()) return false;
                    self->openMenu();
                    return true;
                },
            .followLog = [self]() -> FollowLogView* {
                return self && self->isFollowViewShown() ? self->follow_->views().log : nullptr;
            },
            .toggleFollowing =
                [self] {
                    if (!self || !self->canFollow()) return false;
                    self->setFollowing(!self->isFollowing_);
                    return true;
                },
            .watch =
                [self] {
                    if (!self || !self->canWatch()) return false;
                    self->openWatch();
                    return true;
                },
            .scrollBody =
                [self](int delta) {
                    if (self) self->scrollBody(delta);
                }};
}

void SessionPaneView::handleKey(const std::optional<Key>& key) {
    if (key) keys_->take(*key);
}

// A stroke that maps to no key returns false without reaching onHostKey; the host hears of mapped
// keys that the pane declined.
bool SessionPaneView::handleHostedKey(const KeyStroke& stroke) {
    const std::optional<Key> key = keyForEvent(stroke);
    return key && handleHostedKey(*key);
}

// False means that the pane did not take the key, even when onHostKey has just acted on it. A
// caller that handles the key again on false would therefore act twice.
bool SessionPaneView::handleHostedKey(const Key& key) {
    if (keys_->take(key)) return true;
    if (onHostKey) onHostKey(key);
    return false;
}

void SessionPaneView::keyPressEvent(QKeyEvent* event) {
    const std::optional<Key> key = keyForEvent(keyStrokeFor(*event));
    if (key && keys_->take(*key)) {
        event->accept();
        return;
    }
    event->ignore();
}

// The view has no parent yet, so the caller must add it to a layout, which then takes ownership.
// It starts hidden so that an empty band takes neither height nor spacing.
SessionPaneView::Band SessionPaneView::makeBand(const char* name) {
    Band band;
    band.view = new QWidget;
    band.view->setObjectName(QString::fromLatin1(name));
    band.layout = new QVBoxLayout(band.view);
    band.layout->setContentsMargins(0, 0, 0, 0);
    band.layout->setSpacing(4);
    band.view->hide();
    return band;
}

// Replaces the band's content. Each widget found in the band is scheduled for deletion, so one
// that must survive has to be taken out first, and a view already in the band must not be passed
// in again: it would be shown and then deleted.
void SessionPaneView::fillBand(Band& band, const std::vector<QWidget*>& views) {
    while (QLayoutItem* item = band.layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A button among them may be running the press that led here.
            widget->hide();
            // Deletion waits for the event loop, so without the hide above the old view could stay
            // visible beside its replacement.
            widget->deleteLater();
        }
        // takeAt() hands over the layout item but not the widget it wraps, so the two are disposed
        // of separately.
        delete item;
    }
    band.view->setVisible(!views.empty());
    for (QWidget* view : views) {
        band.layout->addWidget(view);
        view->show();
    }
}

// Finds a band by object name and returns null for an unknown one. A new band has to be added to
// this list to be found. Widgets that are not bands, such as the one named "tailLog", are not
// searched.
QWidget* SessionPaneView::band(const QString& name) const {
    if (name == portrait_->view()->objectName()) return portrait_->view();
    for (const Band* each :
         {&parentBand_, &identityBand_, &circlesBand_, &faultBand_, &approvalBand_, &leadUpBand_,
          &recordBand_, &relationshipBand_, &detailsDisclosureBand_, &spendBand_, &sessionActionsBand_,
          &tailStack_, &circlesFooterBand_, &answerBand_, &actionBand_})
        if (each->view->objectName() == name) return each->view;
    return nullptr;
}

const Colour& SessionPaneView::secondaryTextColour() const {
    return drawsBackground_ ? palette::tertiaryLabel() : palette::secondaryLabel();
}

void SessionPaneView::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    identity_->setSecondaryColour(secondaryTextColour());
    // Qualified because this class's own update() overloads hide the repaint method of QWidget.
    QWidget::update();
}

void SessionPaneView::paintEvent(QPaintEvent*) {
    // Without a background of its own, the pane paints nothing and lets what lies behind it show
    // through.
    if (!drawsBackground_) return;
    QPainter painter(this);
    painter.fillRect(rect(), palette::windowBackground().in(this));
}

Date SessionPaneView::currentTime() const {
    return now ? now() : Clock::system()->now();
}

// Stores the new actions before the rebuild that the other overload ends with, so that the rebuilt
// views use them. Content without a session card is passed on as no card, which empties the pane.
void SessionPaneView::update(const PaneContent& content, PaneCardActions actions) {
    cardActions_ = std::move(actions);
    std::optional<SessionCard> card;
    if (content.card && content.card->sessionCard) card = *content.card->sessionCard;
    update(std::move(card), content.item, content.answered, content.selections, content.freeText,
           content.density, content.team);
}

// Everything that depends on a change is worked out first, while card_ and request_ still hold the
// previous state. Storing the new values any earlier would make each comparison find no
// difference.
void SessionPaneView::update(std::optional<SessionCard> card, const std::optional<QueueItem>& request,
                             const std::set<std::string>& answered,
                             const ApprovalQueue::Selections& selections,
                             const ApprovalQueue::FreeText& freeText, const Density& density,
                             const std::optional<TeamMember>& team) {
    // Compares identity, not content: a request with the same id, kind and session but different
    // text counts as the same, so the answers begun for it and the scroll position are kept. Two
    // absent requests are equal; one absent and one present are not.
    const auto sameRequest = [](const std::optional<QueueItem>& a, const std::optional<QueueItem>& b) {
        if (!a || !b) return !a && !b;
        return a->id() == b->id() && a->isQuestion() == b->isQuestion() &&
               a->request.session() == b->request.session();
    };
    const bool requestChanged = !sameRequest(request_, request);
    const std::optional<SessionID> before = card_ ? std::optional(card_->session) : std::nullopt;
    const std::optional<SessionID> after = card ? std::optional(card->session) : std::nullopt;
    const bool sessionChanged = before != after;
    // A result stays under the request it answered while the session stays, until the work it let
    // go on is done: a session gone from working to idle has nothing left to resume.
    const bool settled = !sessionChanged && !request && card_ && card &&
                         card_->glyph == GlyphState::working && card->glyph == GlyphState::quiet;
    // A request that merely goes away does not clear the status. For example, when request A is
    // answered and the next update has the same session and no request, its result stays; a later
    // update that takes the card from working to quiet clears it.
    if ((requestChanged && request) || sessionChanged || settled)
        showStatus(std::nullopt, palette::secondaryLabel());
    // Reads the incoming card, so it must come before the card is moved into card_ below. Without
    // a card, interrupting is off.
    interrupt_.showSession(after, card && card->canInterrupt);
    if (sessionChanged) {
        tailReading_ = {};
        bubbleExpanded_ = false;
        // Uses dismissMenu() because a rebuild follows at the end of this update in either case.
        dismissMenu();
    }
    if (requestChanged) {
        // The pane's own answers and places belong to the request they were made for.
        requestArea_->leaveRequest();
        sessionDetailsExpanded_ = false;
    }
    team_ = team;
    card_ = std::move(card);
    request_ = request;
    density_ = density;
    // Reads card_ and request_, so it must follow their assignment, and it precedes the rebuild so
    // that the open buttons match the new state.
    workOutOpenActions();
    requestArea_->show(answered, selections, freeText);
    if (requestChanged) {
        // Needs the answers that show() has just handed over to know which question is still open.
        // A changed request then starts at the top, while any other update keeps the reader's
        // place.
        requestArea_->questions().openFirstUnanswered();
        rebuild();
        bodyScroll_->verticalScrollBar()->setValue(0);
        return;
    }
    rebuildKeepingScroll();
}

// Clears the three actions first, so that a missing card or request leaves none behind from the
// previous update.
void SessionPaneView::workOutOpenActions() {
    SessionOpener& places = opener != nullptr ? *opener : SessionOpener::shared();
    sessionOpenAction.reset();
    requestOpenAction.reset();
    repositoryOpenAction.reset();
    if (!card_) return;
    sessionOpenAction = places.action(card_->location);
    if (!request_) return;
    if (const std::optional<SessionLocation>& where = request_->request.whereToGo())
        requestOpenAction = places.action(where->withFallbacks(card_->location.host, card_->repositoryRoot));
    // A question answered only in an editor thread: opening the session goes to that thread.
    if (request_->isQuestion() && !request_->canResolveHere && requestOpenAction &&
        requestOpenAction->editorThreadURL) {
        // The session's usual action moves to repositoryOpenAction before the thread's action
        // replaces it, so both places stay reachable. With a session action S and a thread action
        // T, the result is session T, request T and repository S. In other cases
        // repositoryOpenAction stays empty.
        repositoryOpenAction = sessionOpenAction;
        sessionOpenAction = requestOpenAction;
    }
}

void SessionPaneView::refresh() {
    if (card_) rebuildKeepingScroll();
}

void SessionPaneView::setFloor(const std::optional<scene::FloorPatch>& floor) {
    // setFloor() stands first in the condition so that the portrait receives the floor even while
    // no card is shown. The portrait is then filled again if that call returns true and there is a
    // card.
    if (portrait_->setFloor(floor) && card_) fillPortrait();
}

void SessionPaneView::showStatus(const std::optional<std::string>& text, NoticeTone tone) {
    showStatus(text, tone == NoticeTone::negative ? palette::negative() : palette::secondaryLabel());
}

// No text clears and hides the label. An empty string still counts as text and leaves a blank
// label visible, so pass no value to remove the status.
void SessionPaneView::showStatus(const std::optional<std::string>& text, const Colour& colour) {
    statusLabel_->setText(text.value_or(""));
    // The label is capped at two lines, so the tooltip carries the full text.
    statusLabel_->setToolTipText(text.value_or(""));
    statusColour_ = colour;
    statusLabel_->setColour(*statusColour_);
    statusLabel_->setVisible(text.has_value());
}

}  // namespace glim::app
