/*
 * Runs the inspection of a session: a hover or a pin in the roster changes the rail's state, and
 * refreshInspection then redraws the roster marks, the session detail and the rail from it. The
 * snapshot is the source for every card, so a session that has left it has no card. Buttons on the
 * card and the matching commands share the same copy, open and dismiss methods. buildDetail needs
 * the handoff flow to exist and creates the rail last, once the views it holds are made.
 */
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "GlimDesktop/Pasteboard/Pasteboard.hpp"
#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Common/DetailPanelFrame.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffReaderView.hpp"
#include "Tinyquarter/QueuePopover/Roster/SessionCharacter.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Team/TeamChartView.hpp"

#include <algorithm>
#include <filesystem>

#include <QScreen>
#include <QScrollArea>

namespace glim::app {
namespace {

constexpr const char* nothingInspected = "no session inspected — press ⇥ to pick one";

// Without a snapshot no session counts as present.
bool hasAgent(const std::optional<Snapshot>& snapshot, const SessionID& session) {
    if (!snapshot) return false;
    return std::any_of(snapshot->agents.begin(), snapshot->agents.end(),
                       [&](const SharedValue<Agent>& agent) { return agent->id == session; });
}

}  // namespace

void QueueSurfaceController::addRoster() {
    const QPointer<QueueSurfaceController> guard(this);
    // The roster fills in the snapshot, the pinned session, the time and the click.
    RosterRowContext rows;
    rows.iconRenderer = setup_.iconRenderer.get();
    rows.hud = setup_.presentation == SurfacePresentation::hud;
    rows.opener = setup_.opener;
    rows.hover = [guard](const SessionID& session) {
        if (guard) guard->inspectSession(session, false);
    };
    // Leaving a row redraws only when the rail says a preview really ended.
    rows.exit = [guard](const SessionID& session) {
        if (guard && guard->rail_->endPreview(session)) guard->refreshInspection();
    };
    rows.copyResume = [guard](const SessionID& session) {
        if (!guard) return;
        // Pinning comes first because copyResumeCommand takes no session: it copies from whichever
        // one is inspected.
        guard->rail_->pin(session);
        guard->refreshInspection();
        guard->copyResumeCommand();
    };
    rows.openSession = [guard](const SessionID&, const SessionOpener::Action& action) {
        if (guard) guard->openSession(action);
    };
    QueueRoster::Setup roster{
        .content = setup_.content,
        .defaults = setup_.defaults,
        .rows = std::move(rows),
        .click =
            [guard](const SessionID& session, character::Row row) {
                if (guard) guard->clickCharacter(session, row);
            },
        .changed = whileAlive(&QueueSurfaceController::scheduleRefresh),
        .floorChosen = whileAlive(&QueueSurfaceController::floorChosen),
    };
    roster_ = std::make_unique<QueueRoster>(*sections_, std::move(roster));
}

void QueueSurfaceController::buildDetail() {
    std::vector<QWidget*> views{handoffs_->makeReader()};
    sessionDetail_ = new SessionDetailView(setup_.presentation, setup_.detailViews, setup_.iconRenderer.get(),
                                           *setup_.timers);
    sessionDetail_->hide();
    views.push_back(sessionDetail_);
    if (setup_.presentation == SurfacePresentation::hud) {
        makeHudSessionPane();
        views.push_back(&paneHost_->pane());
        views.push_back(usage_->makeDetail());
    }
    // The callbacks below go through a guard and do nothing once the controller is gone.
    const QPointer<QueueSurfaceController> guard(this);
    sessionDetail_->onClose = [guard] {
        if (!guard) return;
        // Closing in the HUD goes back to the overview and returns the focus to the root;
        // elsewhere it only drops the pin.
        if (guard->setup_.presentation == SurfacePresentation::hud) {
            guard->returnToOverview();
            return;
        }
        guard->rail_->unpin();
        guard->refreshInspection();
    };
    sessionDetail_->onOpen = [guard] {
        if (guard) guard->openDetailSession();
    };
    sessionDetail_->onCopyResume = [guard] {
        if (guard) guard->copyResumeCommand();
    };
    sessionDetail_->onCopyIdentifier = [guard] {
        if (guard) guard->copySessionIdentifier();
    };
    sessionDetail_->onDidResize = [guard] {
        if (guard) guard->updateDetachedDetailPanel();
    };
    sessionDetail_->onTabChanged = [guard](SessionTab tab) {
        if (guard) guard->sessionTabChanged(tab);
    };
    // The detail may come without a team chart, in which case there is nothing to wire.
    if (TeamChartView* chart = sessionDetail_->teamChart()) {
        chart->onOpen = [guard](const SessionID& session) {
            if (guard) guard->openTeamMember(session);
        };
        chart->onDidChange = [guard] {
            // A change in the chart redraws the detail and places the panel again, without a full
            // refreshInspection, so the roster is left alone.
            if (!guard) return;
            guard->renderSessionDetail(guard->setup_.clock->now());
            guard->updateDetachedDetailPanel();
            if (guard->onDidRender) guard->onDidRender();
        };
    }
    wireSessionCards();
    rail_ = std::make_unique<QueueDetailRail>(QueueDetailRail::Setup{
        .presentation = setup_.presentation,
        .title = setup_.detailTitle,
        .views = std::move(views),
        .routeKey =
            [guard](Key key) {
                if (guard) guard->routeKey(key);
            },
        .modeChosen =
            [guard] {
                if (guard) guard->handoffs_->modeChosen();
            },
        .willPlace = whileAlive(&QueueSurfaceController::fitDetailScrolls),
    });
}

// The card's buttons run what c, i, o, t and x run; its links pin the session they name.
void QueueSurfaceController::wireSessionCards() {
    const QPointer<QueueSurfaceController> guard(this);
    SessionCardActions actions{
        .copy =
            [guard](SessionCardActions::Copy copy) {
                if (!guard) return;
                switch (copy) {
                    case SessionCardActions::Copy::resume:
                        guard->copyResumeCommand();
                        return;
                    case SessionCardActions::Copy::identifier:
                        guard->copySessionIdentifier();
                        return;
                    case SessionCardActions::Copy::output:
                        guard->copyCardOutput();
                        return;
                }
            },
        .selectSession =
            [guard](const SessionID& session) {
                if (guard) guard->inspectSession(session, true);
            },
        .setPassthrough = onSetPassthrough,
        .dismissSession = {},
    };
    // The card gets a dismiss action only if onDismissSession is set at this moment; setting it
    // later adds none until this method runs again.
    if (onDismissSession)
        actions.dismissSession = [guard](const SessionID& session) {
            if (guard) guard->dismissErroredSession(session);
        };
    sessionDetail_->setCardActions(actions);
}

void QueueSurfaceController::floorChosen() {
    const std::optional<SessionID> shown = detailSession();
    const std::optional<std::set<SessionID>> onFloor =
        roster_->sessionsOnFloor(snapshot_ ? &*snapshot_ : nullptr);
    // The inspection is dropped only when a floor filter applies and the shown session is not on
    // it. With session A shown, choosing a floor that holds only B drops A; with no set returned,
    // A stays.
    if (onFloor && shown && !onFloor->contains(*shown)) rail_->dropInspection();
    scheduleRefresh();
}

void QueueSurfaceController::renderRoster() {
    // Sessions that have left the snapshot are let go before rendering, so the roster is not
    // handed a pin for one that no longer exists.
    rail_->keepSessions([this](const SessionID& session) { return hasAgent(snapshot_, session); });
    roster_->render(snapshot_ ? &*snapshot_ : nullptr, rail_->pinnedSession(), setup_.clock->now());
}

// Gives no card for a focused approval, without a snapshot, with no session inspected, or when the
// session is not among the snapshot's agents.
std::optional<SessionCard> QueueSurfaceController::inspectedCard(Date now) const {
    const std::optional<SessionID> session = detailSession();
    if (setup_.content == SurfaceContent::focusedApproval || !snapshot_ || !session) return std::nullopt;
    for (const Agent& agent : snapshot_->agents) {
        if (agent.id == *session) return SessionCard::build(agent, *snapshot_, now);
    }
    return std::nullopt;
}

// A pin is a deliberate act: it leaves the handoffs, counts as an interaction and, in the HUD,
// takes the focus. A preview does none of that and redraws only if the rail accepts it.
void QueueSurfaceController::inspectSession(const SessionID& session, bool pinned) {
    const bool hud = setup_.presentation == SurfacePresentation::hud;
    if (pinned) {
        handoffs_->leave();
        ++interactionRevision_;
        rail_->inspect(session);
        refreshInspection();
        if (hud) root_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (rail_->preview(session)) refreshInspection();
}

void QueueSurfaceController::clickCharacter(const SessionID& session, character::Row row) {
    const bool hud = setup_.presentation == SurfacePresentation::hud;
    // The outcome depends on whether this very session is pinned already, so a second click can
    // undo the first.
    switch (character::clickOutcome(row, hud, rail_->pinnedSession() == session)) {
        case character::Click::inspectPinned:
            inspectSession(session, true);
            return;
        case character::Click::returnToOverview:
            returnToOverview();
            return;
        case character::Click::unpinToAway:
            rail_->unpin();
            refreshInspection();
            return;
    }
}

void QueueSurfaceController::cycleRoster(int step) {
    // Steps from the session the detail shows now and pins the one it reaches; if the roster
    // offers none, nothing changes.
    if (const std::optional<SessionID> next = roster_->next(detailSession(), step))
        inspectSession(*next, true);
}

void QueueSurfaceController::returnToOverview() {
    ++interactionRevision_;
    rail_->returnToOverview();
    refreshInspection();
    root_->setFocus(Qt::OtherFocusReason);
}

// Call this after each change to the rail's pin or preview. The detail and the session pane are
// filled before updateDetailRail shows and places them, and onDidRender comes last, when the
// surface is complete.
void QueueSurfaceController::refreshInspection() {
    roster_->showInspection(rail_->pinnedSession(), detailSession());
    renderSessionDetail(setup_.clock->now());
    refreshHUDSessionPane(lastRenderedItems_, setup_.clock->now());
    updateDetailRail();
    if (paneHost_) paneHost_->composeIfShown();
    updateRailKey();
    if (onDidRender) onDidRender();
}

void QueueSurfaceController::renderSessionDetail(Date now) {
    const std::optional<SessionCard> card = inspectedCard(now);
    std::optional<std::string> badge;
    // The badge is the last part of the repository path: /work/parser gives "parser".
    if (card && card->repositoryRoot)
        badge = std::filesystem::path(card->repositoryRoot->path).filename().string();
    // Cleared before the card is checked, so that with no card openDetailSession cannot open the
    // session shown before.
    sessionDetailOpenAction_.reset();
    if (card) sessionDetailOpenAction_ = setup_.opener->action(card->location);
    std::optional<std::string> watch;
    std::optional<WatchBadge> watchBadge;
    if (card && setup_.watch) {
        if (const std::optional<WatchSessionInfo> info = setup_.watch->sessionInfo(card->session, nullptr)) {
            watch = watchStatusText(*info, now);
            watchBadge = info->badge;
        }
    }
    const Agent* agent = nullptr;
    if (card && snapshot_) {
        // The pointer leads into snapshot_ and is meant for this call only, since a new snapshot
        // would leave it dangling.
        for (const SharedValue<Agent>& candidate : snapshot_->agents)
            if (candidate->id == card->session) agent = &*candidate;
    }
    sessionDetail_->renderActivity(agent, card, watchBadge);
    sessionDetail_->render(card, badge, sessionDetailOpenAction_, watch);
    // The team is drawn in the HUD only. It is rendered from what is at hand before loadTeamTree
    // is called.
    if (setup_.presentation != SurfacePresentation::hud) return;
    renderTeam(now);
    loadTeamTree();
}

void QueueSurfaceController::updateDetailRail() {
    // Remembered before the update so that the callback below fires only on a real change: hidden
    // to shown reports true, shown to shown reports nothing.
    const bool wasVisible = rail_->isVisible();
    rail_->update({
        .hasRecords = !handoffs_->reader().readerRecords().empty(),
        .hasSessionCard = rail_->pinnedSession() && inspectedCard(setup_.clock->now()),
        .usageAvailable = usage_->isAvailable(),
    });
    const RailContent content = rail_->content();
    handoffs_->setVisible(content == RailContent::handoffs);
    handoffs_->fitToContent(rail_->width());
    // Session content has two possible views, the card detail and the HUD's session pane, and the
    // pane takes the place of the detail when it shows.
    sessionDetail_->setVisible(content == RailContent::session && !hudShowsSessionPane());
    if (paneHost_) paneHost_->pane().setVisible(content == RailContent::session && paneHost_->shows());
    usage_->setDetailVisible(content == RailContent::usage);
    showRowAnswerKeys();
    updateKeyHints();
    updateDetachedDetailPanel();
    if (wasVisible != rail_->isVisible() && onDetailRailVisibilityChange)
        onDetailRailVisibilityChange(rail_->isVisible());
    // Handoffs count as read only while the surface is open and the rail shows them; an update
    // behind a closed surface must not mark them.
    if (open_ && content == RailContent::handoffs) handoffs_->markShownRead(onHandoffsRead);
}

void QueueSurfaceController::updateDetachedDetailPanel() {
    rail_->placeBeside(*root_, open_);
}

int QueueSurfaceController::surfaceContentCap() const {
    std::optional<sg::Rect> usable;
    // With no screen the cap is worked out from an empty optional rather than a guessed size.
    if (const QScreen* screen = root_->screen()) usable = ScreenSpace::current().visibleFrame(*screen);
    return static_cast<int>(contentCap(usable));
}

void QueueSurfaceController::fitDetailScrolls(int railWidth) {
    handoffs_->fitToContent(railWidth);
    // The handoffs get the full rail width, the session and usage details 24 less: a rail of 400
    // gives them 376. All heights here share one cap.
    const int width = railWidth - 24;
    const int cap = surfaceContentCap();
    sessionDetail_->fitScroll(width, cap);
    usage_->fitDetail(width, cap);
}

void QueueSurfaceController::openDetailSession() {
    // The action was stored by the last renderSessionDetail, so this opens what the detail last
    // showed.
    if (!sessionDetailOpenAction_) {
        showMessage(nothingInspected, palette::tertiaryLabel());
        return;
    }
    openSession(*sessionDetailOpenAction_);
}

// The label is only for the message; the pasteboard gets the text alone.
void QueueSurfaceController::copyToPasteboard(const std::string& text, const std::string& label) {
    setup_.pasteboard->setString(text);
    showMessage("copied  " + label, palette::secondaryLabel());
}

// Tells the owner when nothing is inspected, so the copy methods can simply return on an empty
// result.
std::optional<SessionCard> QueueSurfaceController::cardToCopyFrom() {
    std::optional<SessionCard> card = inspectedCard(setup_.clock->now());
    if (!card) showMessage(nothingInspected, palette::tertiaryLabel());
    return card;
}

void QueueSurfaceController::copyResumeCommand() {
    const std::optional<SessionCard> card = cardToCopyFrom();
    if (!card) return;
    // A card can lack a resume command; the message then names the harness and the pasteboard
    // keeps what it had.
    if (!card->resume) {
        showMessage(card->harnessName + " cannot reopen a session from a command", palette::caution());
        return;
    }
    const std::string command = card->resume->shellCommand();
    copyToPasteboard(command, command);
}

void QueueSurfaceController::copySessionIdentifier() {
    const std::optional<SessionCard> card = cardToCopyFrom();
    if (!card) return;
    // Only the bare native id is copied; the words before it appear in the message alone.
    copyToPasteboard(card->session.native, "session id " + card->session.native);
}

void QueueSurfaceController::copyCardOutput() {
    const std::optional<SessionCard> card = cardToCopyFrom();
    if (!card) return;
    const std::string text = card->outputRowsText();
    // Empty output is reported instead of copied, so it does not wipe the pasteboard.
    if (text.empty()) {
        showMessage("nothing to copy — " + card->harnessName + " has not said anything here",
                    palette::caution());
        return;
    }
    copyToPasteboard(text, "what is on the card");
}

void QueueSurfaceController::toggleInspectedPassthrough() {
    const std::optional<SessionCard> card = inspectedCard(setup_.clock->now());
    // Sends the opposite of the state on the card: a session in passthrough is asked to leave it.
    // Without a card, permission or a handler this does nothing and shows no message.
    if (card && card->canSetPassthrough && onSetPassthrough)
        onSetPassthrough(card->session, !card->isPassthrough);
}

void QueueSurfaceController::dismissInspectedSession() {
    const std::optional<SessionID> session = detailSession();
    if (!onDismissSession || !session) return;
    const std::optional<SessionCard> card = inspectedCard(setup_.clock->now());
    // The card must allow the dismissal, and dismissErroredSession then checks the agent's state
    // once more.
    if (card && card->dismissable) dismissErroredSession(*session);
}

// The card's own button comes straight here with an id, so the state is checked in this method and
// not left to the callers. An id that is not in the snapshot is ignored.
void QueueSurfaceController::dismissErroredSession(const SessionID& session) {
    if (!snapshot_ || !onDismissSession) return;
    for (const Agent& agent : snapshot_->agents) {
        if (agent.id != session) continue;
        // Only a session shown as failed goes; one that recovered or waits on a request stays.
        if (std::holds_alternative<AgentState::Errored>(snapshot_->shownState(agent).value))
            onDismissSession(session);
        // The search ends at the matching agent, whether or not it was dismissed. It also keeps
        // the loop from going on over a snapshot that the callback may have replaced.
        return;
    }
}

}  // namespace glim::app
