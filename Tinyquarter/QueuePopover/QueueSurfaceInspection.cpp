#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimDesktop/Pasteboard/Pasteboard.hpp"
#include "Tinyquarter/Widgets/HudSurfaceView.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/QueuePopover/DetailPanelFrame.hpp"
#include "Tinyquarter/QueuePopover/FloorRows.hpp"
#include "Tinyquarter/QueuePopover/OwedRows.hpp"
#include "Tinyquarter/QueuePopover/QueueDetailPanel.hpp"
#include "Tinyquarter/Widgets/ReplacedRows.hpp"
#include "Tinyquarter/QueuePopover/RosterCharacterView.hpp"
#include "Tinyquarter/QueuePopover/RosterCycle.hpp"
#include "Tinyquarter/QueuePopover/SectionCollapse.hpp"
#include "Tinyquarter/QueuePopover/SectionHeaderView.hpp"
#include "Tinyquarter/QueuePopover/SessionCharacter.hpp"
#include "Tinyquarter/QueuePopover/AwayHandoffReaderView.hpp"
#include "Tinyquarter/QueuePopover/UsageLimitsView.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Team/TeamChartView.hpp"
#include "Tinyquarter/Widgets/FittingHeight.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>
#include <filesystem>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace glim::app {
namespace {

constexpr const char* nothingInspected = "no session inspected — press ⇥ to pick one";

QVBoxLayout* stackIn(QWidget& section, const char* name, int spacing) {
    section.setObjectName(QString::fromUtf8(name));
    auto* layout = new QVBoxLayout(&section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

bool hasAgent(const std::optional<Snapshot>& snapshot, const SessionID& session) {
    if (!snapshot) return false;
    return std::any_of(snapshot->agents.begin(), snapshot->agents.end(),
                       [&](const SharedValue<Agent>& agent) { return agent->id == session; });
}

}  // namespace

void QueueSurfaceController::addRosterSections() {
    const auto toggle = [this](const char* section) { return [this, section] { toggleSection(section); }; };
    owedCountLabel_ = new TextLabel("", {.points = 11, .weight = QFont::Medium, .colour = &palette::caution()});
    owedHeader_ = new SectionHeaderView("OWED SINCE YOU LEFT", owedCountLabel_, sectionCollapsed(setup_.defaults, "owed"),
                                        true, toggle("owed"));
    owedHeader_->setObjectName(QStringLiteral("owedHeader"));
    owedSection_ = new QWidget;
    owedRows_ = stackIn(*owedSection_, "owedSection", 8);

    floorFilterMenu_ = new QComboBox;
    floorFilterMenu_->setObjectName(QStringLiteral("floorFilter"));
    floorFilterMenu_->setFocusPolicy(Qt::NoFocus);
    QFont small = floorFilterMenu_->font();
    small.setPointSizeF(10.5);
    floorFilterMenu_->setFont(small);
    floorFilterMenu_->hide();
    connect(floorFilterMenu_, &QComboBox::activated, this, [this] { floorFilterChanged(); });
    floorsHeader_ = new SectionHeaderView("FLOORS", floorFilterMenu_, sectionCollapsed(setup_.defaults, "floors"), true,
                                          toggle("floors"));
    floorsHeader_->setObjectName(QStringLiteral("floorsHeader"));
    floorsSection_ = new QWidget;
    floorRows_ = stackIn(*floorsSection_, "floorsSection", 4);
    for (QWidget* view : {static_cast<QWidget*>(owedHeader_), owedSection_, static_cast<QWidget*>(floorsHeader_),
                          floorsSection_}) {
        view->hide();
        sections_->addWidget(view);
    }
}

void QueueSurfaceController::toggleSection(const char* section) {
    if (!setup_.defaults) return;
    setup_.defaults->setFlag(collapsedKey(section), !sectionCollapsed(setup_.defaults, section));
    scheduleRefresh();
}

void QueueSurfaceController::buildDetail() {
    detailPane_ = new HudSurfaceView;
    detailPane_->setObjectName(QStringLiteral("detailPane"));
    // The rail's own window hands its keys to the same router as the list.
    detailPane_->setKeyHandler([guard = QPointer<QueueSurfaceController>(this)](Key key) {
        if (guard) guard->routeKey(key);
    });
    auto* column = new QVBoxLayout(detailPane_);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    if (setup_.presentation == SurfacePresentation::popover) column->addWidget(makeDetailModeControl());
    column->addWidget(makeHandoffReader());
    sessionDetail_ = new SessionDetailView(setup_.presentation, setup_.detailViews, setup_.iconRenderer.get(),
                                           *setup_.timers);
    sessionDetail_->hide();
    column->addWidget(sessionDetail_);
    if (setup_.presentation == SurfacePresentation::hud) {
        makeHudSessionPane();
        column->addWidget(hudSessionPane_);
        column->addWidget(makeUsageDetail());
    }
    const QPointer<QueueSurfaceController> guard(this);
    sessionDetail_->onClose = [guard] {
        if (!guard) return;
        if (guard->setup_.presentation == SurfacePresentation::hud) {
            guard->returnToOverview();
            return;
        }
        guard->pinnedSession_.reset();
        guard->hoveredSession_.reset();
        guard->detailMode_ = DetailMode::away;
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
    if (TeamChartView* chart = sessionDetail_->teamChart()) {
        chart->onOpen = [guard](const SessionID& session) {
            if (guard) guard->openTeamMember(session);
        };
        chart->onDidChange = [guard] {
            if (!guard) return;
            guard->renderSessionDetail(guard->setup_.clock->now());
            guard->updateDetachedDetailPanel();
            if (guard->onDidRender) guard->onDidRender();
        };
    }
    wireSessionCards();
    detailPanel_ = std::make_unique<QueueDetailPanel>(detailPane_, setup_.detailTitle);
}

// The card's buttons run what c, i, o, t and x run; its links pin the session they name.
void QueueSurfaceController::wireSessionCards() {
    const QPointer<QueueSurfaceController> guard(this);
    SessionCardActions actions{
        .copy =
            [guard](SessionCardActions::Copy copy) {
                if (!guard) return;
                switch (copy) {
                case SessionCardActions::Copy::resume: guard->copyResumeCommand(); return;
                case SessionCardActions::Copy::identifier: guard->copySessionIdentifier(); return;
                case SessionCardActions::Copy::output: guard->copyCardOutput(); return;
                }
            },
        .selectSession =
            [guard](const SessionID& session) {
                if (guard) guard->inspectSession(session, true);
            },
        .setPassthrough = onSetPassthrough,
        .dismissSession = {},
    };
    if (onDismissSession)
        actions.dismissSession = [guard](const SessionID& session) {
            if (guard) guard->dismissErroredSession(session);
        };
    sessionDetail_->setCardActions(actions);
}

void QueueSurfaceController::rebuildFloorFilter(const std::vector<std::string>& projectPaths) {
    if (filterFloor_ && std::find(projectPaths.begin(), projectPaths.end(), *filterFloor_) == projectPaths.end()) {
        filterFloor_.reset();
        if (setup_.defaults) setup_.defaults->remove(floorFilterKey);
    }
    floorFilterMenu_->clear();
    floorFilterMenu_->addItem(QStringLiteral("all repos"));
    int selected = 0;
    for (const std::string& path : projectPaths) {
        const std::string name = escapeControlCharacters(std::filesystem::path(path).filename().string(),
                                                         TabsAndLineFeeds::escape);
        floorFilterMenu_->addItem(QString::fromStdString(name), QString::fromStdString(path));
        if (filterFloor_ == path) selected = floorFilterMenu_->count() - 1;
    }
    floorFilterMenu_->setCurrentIndex(selected);
    floorFilterMenu_->setVisible(projectPaths.size() >= 2);
}

void QueueSurfaceController::floorFilterChanged() {
    const QVariant path = floorFilterMenu_->currentData();
    filterFloor_.reset();
    if (path.isValid()) filterFloor_ = path.toString().toStdString();
    if (setup_.defaults) {
        if (filterFloor_) setup_.defaults->setText(floorFilterKey, *filterFloor_);
        else setup_.defaults->remove(floorFilterKey);
    }
    const std::optional<SessionID> shown = detailSession();
    if (filterFloor_ && snapshot_ && shown) {
        const auto onFloor = snapshot_->agentsInProject(*filterFloor_);
        const bool stays = std::any_of(onFloor.begin(), onFloor.end(),
                                       [&](const SharedValue<Agent>& agent) { return agent->id == *shown; });
        if (!stays) {
            pinnedSession_.reset();
            hoveredSession_.reset();
        }
    }
    scheduleRefresh();
}

bool QueueSurfaceController::passesFloorFilter(const PendingRequest& request) const {
    if (setup_.content == SurfaceContent::focusedApproval || !filterFloor_ || !snapshot_) return true;
    const auto onFloor = snapshot_->agentsInProject(*filterFloor_);
    return std::any_of(onFloor.begin(), onFloor.end(),
                       [&](const SharedValue<Agent>& agent) { return agent->id == request.session(); });
}

void QueueSurfaceController::renderRoster() {
    rosterOrder_.clear();
    rosterViews_.clear();
    removeRows(*owedRows_);
    removeRows(*floorRows_);
    if (pinnedSession_ && !hasAgent(snapshot_, *pinnedSession_)) pinnedSession_.reset();
    if (hoveredSession_ && !hasAgent(snapshot_, *hoveredSession_)) hoveredSession_.reset();

    const bool queueMode = setup_.content == SurfaceContent::queue;
    const QPointer<QueueSurfaceController> guard(this);
    RosterRowContext context{
        .snapshot = snapshot_ ? &*snapshot_ : nullptr,
        .iconRenderer = setup_.iconRenderer.get(),
        .hud = setup_.presentation == SurfacePresentation::hud,
        .pinnedSession = pinnedSession_,
        .now = setup_.clock->now(),
        .opener = setup_.opener,
        .hover = [guard](const SessionID& session) { if (guard) guard->inspectSession(session, false); },
        .exit = [guard](const SessionID& session) {
            if (!guard || guard->hoveredSession_ != session) return;
            guard->hoveredSession_.reset();
            guard->refreshInspection();
        },
        .click = {},
        .copyResume = [guard](const SessionID& session) {
            if (!guard) return;
            guard->pinnedSession_ = session;
            guard->hoveredSession_.reset();
            guard->refreshInspection();
            guard->copyResumeCommand();
        },
        .openSession = [guard](const SessionID&, const SessionOpener::Action& action) {
            if (guard) guard->openSession(action);
        },
    };
    const auto built = [this](const RosterRow& row, QVBoxLayout& rows) {
        rows.addWidget(row.row);
        row.row->show();
        for (const RosterEntry& entry : row.characters) {
            rosterOrder_.push_back(entry.session);
            rosterViews_.push_back(entry);
        }
    };

    std::vector<SharedValue<Agent>> owed;
    if (queueMode && snapshot_ && snapshot_->ownerStatus == OwnerStatus::available) owed = snapshot_->agentsWithOwedWork();
    RosterRowContext owedContext = context;
    owedContext.click = [guard](const SessionID& session) { if (guard) guard->clickCharacter(session, true); };
    for (const Agent& agent : owed) built(owed::row(agent, owedContext), *owedRows_);
    const bool owedCollapsed = sectionCollapsed(setup_.defaults, "owed");
    owedCountLabel_->setText(std::to_string(owed.size()));
    owedHeader_->setCollapsed(owedCollapsed);
    owedHeader_->setVisible(!owed.empty());
    owedSection_->setVisible(!owed.empty() && !owedCollapsed);

    std::vector<std::string> floors;
    if (queueMode && snapshot_) floors = snapshot_->projectPaths();
    if (filterFloor_) std::erase_if(floors, [&](const std::string& path) { return path != *filterFloor_; });
    RosterRowContext floorContext = context;
    floorContext.click = [guard](const SessionID& session) { if (guard) guard->clickCharacter(session, false); };
    for (const std::string& floor : floors) built(floors::row(floor, floorContext), *floorRows_);
    const bool floorsCollapsed = sectionCollapsed(setup_.defaults, "floors");
    floorsHeader_->setCollapsed(floorsCollapsed);
    floorsHeader_->setVisible(!floors.empty());
    floorsSection_->setVisible(!floors.empty() && !floorsCollapsed);
}

std::optional<SessionCard> QueueSurfaceController::inspectedCard(Date now) const {
    const std::optional<SessionID> session = detailSession();
    if (setup_.content == SurfaceContent::focusedApproval || !snapshot_ || !session) return std::nullopt;
    for (const Agent& agent : snapshot_->agents) {
        if (agent.id == *session) return SessionCard::build(agent, *snapshot_, now);
    }
    return std::nullopt;
}

void QueueSurfaceController::inspectSession(const SessionID& session, bool pinned) {
    const bool hud = setup_.presentation == SurfacePresentation::hud;
    if (pinned) {
        reader_->clearing().dropUnlessSaving();
        queueHasFocus_ = false;
        ++interactionRevision_;
        reportedSubagent_.reset();
        pinnedSession_ = session;
        hoveredSession_.reset();
        detailMode_ = DetailMode::session;
        if (hud) hudDetailRequested_ = true;
        refreshInspection();
        if (hud) root_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Only the popover previews under the pointer, and only beside a session already pinned.
    if (hud || !pinnedSession_ || *pinnedSession_ == session) return;
    hoveredSession_ = session;
    refreshInspection();
}

void QueueSurfaceController::clickCharacter(const SessionID& session, bool owedRow) {
    const bool hud = setup_.presentation == SurfacePresentation::hud;
    switch (character::clickOutcome(owedRow ? character::Row::owed : character::Row::floor, hud,
                                    pinnedSession_ == session)) {
    case character::Click::inspectPinned: inspectSession(session, true); return;
    case character::Click::returnToOverview: returnToOverview(); return;
    case character::Click::unpinToAway:
        pinnedSession_.reset();
        hoveredSession_.reset();
        detailMode_ = DetailMode::away;
        refreshInspection();
        return;
    }
}

void QueueSurfaceController::cycleRoster(int step) {
    if (setup_.content != SurfaceContent::queue || rosterOrder_.empty()) return;
    std::optional<std::size_t> current;
    if (const std::optional<SessionID> shown = detailSession()) {
        const auto found = std::find(rosterOrder_.begin(), rosterOrder_.end(), *shown);
        if (found != rosterOrder_.end()) current = static_cast<std::size_t>(found - rosterOrder_.begin());
    }
    inspectSession(rosterOrder_[nextRosterIndex(current, rosterOrder_.size(), step)], true);
}

void QueueSurfaceController::returnToOverview() {
    ++interactionRevision_;
    hudDetailRequested_ = false;
    reportedSubagent_.reset();
    hoveredSession_.reset();
    refreshInspection();
    root_->setFocus(Qt::OtherFocusReason);
}

void QueueSurfaceController::refreshInspection() {
    const std::optional<SessionID> shown = detailSession();
    for (const RosterEntry& entry : rosterViews_) {
        entry.view->setPinned(entry.session == pinnedSession_);
        entry.view->setPreviewed(entry.session == shown);
    }
    renderSessionDetail(setup_.clock->now());
    refreshHUDSessionPane(lastRenderedItems_, setup_.clock->now());
    updateDetailRail();
    composeIfShown();
    updateRailKey();
    if (onDidRender) onDidRender();
}

void QueueSurfaceController::renderSessionDetail(Date now) {
    const std::optional<SessionCard> card = inspectedCard(now);
    std::optional<std::string> badge;
    if (card && card->repositoryRoot) badge = std::filesystem::path(card->repositoryRoot->path).filename().string();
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
        for (const SharedValue<Agent>& candidate : snapshot_->agents)
            if (candidate->id == card->session) agent = &*candidate;
    }
    sessionDetail_->renderActivity(agent, card, watchBadge);
    sessionDetail_->render(card, badge, sessionDetailOpenAction_, watch);
    if (setup_.presentation != SurfacePresentation::hud) return;
    renderTeam(now);
    loadTeamTree();
}

void QueueSurfaceController::updateDetailRail() {
    const bool hasCard = pinnedSession_ && inspectedCard(setup_.clock->now());
    const DetailRail rail = detailRail({
        .presentation = setup_.presentation,
        .mode = detailMode_,
        .hudDetailRequested = hudDetailRequested_,
        .hasRecords = !reader_->readerRecords().empty(),
        .hasSessionCard = hasCard,
        .usageAvailable = usageLimits_ && !usageLimits_->isEmpty(),
        .readerCollapsed = readerCollapsed_,
    });
    detailMode_ = rail.mode;
    const bool wasVisible = detailRailVisible_;
    detailRailVisible_ = rail.visible();
    detailRailWidth_ = rail.width;
    railContent_ = rail.content;
    awayContent_->setVisible(rail.content == RailContent::handoffs);
    fitReaderToContent(detailRailWidth_);
    if (detailModeControl_) {
        detailModeControl_->setVisible(rail.modeControl);
        detailModeSegments_->button(rail.content == RailContent::session ? 1 : 0)->setChecked(true);
    }
    sessionDetail_->setVisible(rail.content == RailContent::session && !hudShowsSessionPane_);
    if (hudSessionPane_) hudSessionPane_->setVisible(rail.content == RailContent::session && hudShowsSessionPane_);
    if (usageDetail_) usageDetail_->setVisible(rail.content == RailContent::usage);
    showRowAnswerKeys();
    updateKeyHints();
    updateDetachedDetailPanel();
    if (wasVisible != detailRailVisible_ && onDetailRailVisibilityChange) onDetailRailVisibilityChange(detailRailVisible_);
    if (open_ && rail.content == RailContent::handoffs) {
        if (const std::optional<AwayHandoff> shown = selectedHandoff(); shown && shown->episodeClosedAt) {
            if (onHandoffsRead) onHandoffsRead(*shown->episodeClosedAt);
            if (awayHandoffs_.readThrough < shown->episodeClosedAt)
                reader_->clearing().markPeriodRead(*shown->episodeClosedAt);
        }
    }
}

void QueueSurfaceController::updateDetachedDetailPanel() {
    QWidget* window = root_->window();
    if (!detailRailVisible_ || !open_ || !window->isVisible()) {
        detailPanel_->hide();
        return;
    }
    const QRect surface(root_->mapToGlobal(QPoint(0, 0)), root_->size());
    const int width = QueueDetailPanel::widthBeside(surface, detailRailWidth_);
    fitDetailScrolls(width);
    detailPanel_->place(surface, width);
}

int QueueSurfaceController::surfaceContentCap() const {
    std::optional<sg::Rect> usable;
    if (const QScreen* screen = root_->screen()) usable = ScreenSpace::current().visibleFrame(*screen);
    return static_cast<int>(contentCap(usable));
}

void QueueSurfaceController::fitDetailScrolls(int railWidth) {
    fitReaderToContent(railWidth);
    const int width = railWidth - 24;
    const int cap = surfaceContentCap();
    sessionDetail_->fitScroll(width, cap);
    if (usageScroll_) usageScroll_->setFixedHeight(detailScrollHeight(fittingHeight(*usageLimits_, width), cap));
}

void QueueSurfaceController::openDetailSession() {
    if (!sessionDetailOpenAction_) {
        showMessage(nothingInspected, palette::tertiaryLabel());
        return;
    }
    openSession(*sessionDetailOpenAction_);
}

void QueueSurfaceController::copyToPasteboard(const std::string& text, const std::string& label) {
    setup_.pasteboard->setString(text);
    showMessage("copied  " + label, palette::secondaryLabel());
}

std::optional<SessionCard> QueueSurfaceController::cardToCopyFrom() {
    std::optional<SessionCard> card = inspectedCard(setup_.clock->now());
    if (!card) showMessage(nothingInspected, palette::tertiaryLabel());
    return card;
}

void QueueSurfaceController::copyResumeCommand() {
    const std::optional<SessionCard> card = cardToCopyFrom();
    if (!card) return;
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
    copyToPasteboard(card->session.native, "session id " + card->session.native);
}

void QueueSurfaceController::copyCardOutput() {
    const std::optional<SessionCard> card = cardToCopyFrom();
    if (!card) return;
    const std::string text = card->outputRowsText();
    if (text.empty()) {
        showMessage("nothing to copy — " + card->harnessName + " has not said anything here", palette::caution());
        return;
    }
    copyToPasteboard(text, "what is on the card");
}

void QueueSurfaceController::toggleInspectedPassthrough() {
    const std::optional<SessionCard> card = inspectedCard(setup_.clock->now());
    if (card && card->canSetPassthrough && onSetPassthrough) onSetPassthrough(card->session, !card->isPassthrough);
}

void QueueSurfaceController::dismissInspectedSession() {
    const std::optional<SessionID> session = detailSession();
    if (!onDismissSession || !session) return;
    const std::optional<SessionCard> card = inspectedCard(setup_.clock->now());
    if (card && card->dismissable) dismissErroredSession(*session);
}

void QueueSurfaceController::dismissErroredSession(const SessionID& session) {
    if (!snapshot_ || !onDismissSession) return;
    for (const Agent& agent : snapshot_->agents) {
        if (agent.id != session) continue;
        // Only a session shown as failed goes; one that recovered or waits on a request stays.
        if (std::holds_alternative<AgentState::Errored>(snapshot_->shownState(agent).value)) onDismissSession(session);
        return;
    }
}

}  // namespace glim::app
