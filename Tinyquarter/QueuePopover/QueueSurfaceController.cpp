#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Pasteboard/Pasteboard.hpp"
#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Menu/StatusItemMenuSpec.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/AnchorWatcher.hpp"
#include "Tinyquarter/QueuePopover/Common/DetailPanelFrame.hpp"
#include "Tinyquarter/QueuePopover/Common/SectionHeaderView.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"
#include "Tinyquarter/QueuePopover/DismissMonitors.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffReaderView.hpp"
#include "Tinyquarter/QueuePopover/QueueKeyHints.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/SegmentedControl.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

namespace glim::app {
namespace {

constexpr double dwellInterval = 1.0;
constexpr int scrollBarClearance = 8;
constexpr const char* approvalsCollapsedKey = "PopoverSection.approvals.collapsed";

}  // namespace

QueueSurfaceController::QueueSurfaceController(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)) {
    if (!setup_.timers) setup_.timers = &desktop::UiTimers::system();
    if (!setup_.clock) setup_.clock = Clock::system();
    if (!setup_.teamRosters) setup_.teamRosters = std::make_shared<TeamRosterSource>(*setup_.clock);
    if (!setup_.opener) setup_.opener = &SessionOpener::shared();
    if (!setup_.pasteboard) setup_.pasteboard = &desktop::Pasteboard::general();
    buildTree();
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { focusStale_ = false; });
}

QueueSurfaceController::~QueueSurfaceController() {
    // The pane may outlive the controller's members in a tree owned elsewhere.
    if (paneHost_) paneHost_->pane().setExplanations(nullptr);
    dismissMonitors_.reset();
    rail_.reset();
    if (root_ && !root_->parent()) delete root_;
}

void QueueSurfaceController::buildTree() {
    makeHandoffReaderFlow();
    makeUsageSection();
    root_ = new KeyCatcherView;
    root_->setObjectName(QStringLiteral("queue-surface"));
    root_->keyHandler = [guard = QPointer<QueueSurfaceController>(this)](Key key) {
        if (guard) guard->routeKey(key);
    };
    // A reason composed in the detail panel beside the HUD: what is typed before the panel has the
    // keyboard (after r in the script reader, say) is part of it.
    root_->typingField = [guard = QPointer<QueueSurfaceController>(this)]() -> QWidget* {
        if (!guard || !guard->isComposingReasonInRail()) return nullptr;
        return guard->paneHost_->pane().denyReason().field();
    };
    // r asked for the field, which opens once the pane shows the request: what is typed until
    // then is the reason's, however fast it comes.
    root_->holdsTyping = [guard = QPointer<QueueSurfaceController>(this)] {
        return guard && guard->paneHost_ && guard->paneHost_->awaitsReason();
    };
    const bool hud = setup_.presentation == SurfacePresentation::hud;
    const bool focused = setup_.content == SurfaceContent::focusedApproval;
    const int textWidth = setup_.width - 24;

    ownerStatusRow_ = new QWidget;
    ownerStatusRow_->setObjectName(QStringLiteral("ownerStatusControl"));
    auto* segments = new QHBoxLayout(ownerStatusRow_);
    segments->setContentsMargins(0, 0, 0, 0);
    std::vector<std::string> statusTitles;
    for (const OwnerStatus status : allOwnerStatuses)
        statusTitles.push_back(StatusItemMenuSpec::ownerStatusTitle(status));
    // The chosen status is the blue segment in both appearances, as in the settings.
    ownerStatusControl_ = new SegmentedControl(statusTitles, "Your Status");
    // The surface keeps its keys: the segments take no keyboard here.
    for (int index = 0; index < ownerStatusControl_->count(); ++index)
        ownerStatusControl_->segment(index).setFocusPolicy(Qt::NoFocus);
    segments->addWidget(ownerStatusControl_);
    ownerStatusControl_->onChange = [this](int index) {
        if (index >= 0 && index < static_cast<int>(allOwnerStatuses.size()) && onSetOwnerStatus)
            onSetOwnerStatus(allOwnerStatuses[static_cast<std::size_t>(index)]);
    };

    ownerStatusBanner_ = new TextLabel("", {.points = 11, .weight = QFont::Medium, .lines = {.lineCap = 3}});
    ownerStatusBanner_->setObjectName(QStringLiteral("ownerStatusBanner"));
    ownerStatusBanner_->setMaximumWidth(textWidth);
    ownerStatusBanner_->hide();

    countLabel_ = new TextLabel("", {.points = 11, .weight = QFont::Medium});
    countLabel_->setObjectName(QStringLiteral("countLabel"));
    approvalsHeader_ =
        new SectionHeaderView(hud ? "NEEDS YOU" : "APPROVALS", countLabel_, !hud && approvalsCollapsed(),
                              !hud, [this] { toggleApprovals(); });
    approvalsHeader_->setObjectName(QStringLiteral("approvalsHeader"));

    queueSection_ = new QWidget;
    queueSection_->setObjectName(QStringLiteral("queueSection"));
    queueRows_ = new QVBoxLayout(queueSection_);
    queueRows_->setContentsMargins(0, 0, 0, 0);
    queueRows_->setSpacing(6);
    unwatchedSection_ = new QWidget;
    unwatchedSection_->setObjectName(QStringLiteral("unwatchedSection"));
    unwatchedRows_ = new QVBoxLayout(unwatchedSection_);
    unwatchedRows_->setContentsMargins(0, 0, 0, 0);
    unwatchedRows_->setSpacing(8);
    unwatchedSection_->hide();
    hiddenElsewhereLabel_ = new TextLabel("", {.points = 11, .colour = &palette::caution()});
    hiddenElsewhereLabel_->setObjectName(QStringLiteral("hiddenElsewhereLabel"));
    hiddenElsewhereLabel_->hide();

    auto* content = content_ = new QWidget;
    content->setObjectName(QStringLiteral("contentStack"));
    sections_ = new QVBoxLayout(content);
    sections_->setContentsMargins(0, 0, 0, 0);
    sections_->setSpacing(10);
    if (focused) {
        sections_->addWidget(ownerStatusRow_);
        sections_->addWidget(ownerStatusBanner_);
        sections_->addWidget(queueSection_);
        // One request alone: no other floor or session is ever listed, so these stay hidden.
        sections_->addWidget(hiddenElsewhereLabel_);
        sections_->addWidget(unwatchedSection_);
        addRoster();
    } else if (hud) {
        ownerStatusRow_->hide();
        sections_->addWidget(approvalsHeader_);
        sections_->addWidget(queueSection_);
        sections_->addWidget(hiddenElsewhereLabel_);
        // The HUD warns of no blind harness.
        sections_->addWidget(unwatchedSection_);
        addRoster();
    } else {
        sections_->addWidget(ownerStatusRow_);
        sections_->addWidget(ownerStatusBanner_);
        sections_->addWidget(unwatchedSection_);
        sections_->addWidget(approvalsHeader_);
        sections_->addWidget(queueSection_);
        sections_->addWidget(hiddenElsewhereLabel_);
        sections_->addWidget(handoffs_->makeList());
        addRoster();
        answered_ =
            std::make_unique<QueueAnsweredSection>(*sections_, setup_.defaults, setup_.answeredHistory,
                                                   whileAlive(&QueueSurfaceController::scheduleRefresh));
        usage_->addTo(*sections_);
    }
    sections_->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll_ = scroll;
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(focused ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // Set after: a scroll area fills its content with the toolkit's window colour, whatever the
    // appearance.
    content->setAutoFillBackground(false);
    // The clearance follows the scroll bar itself, whatever made it come or go: a height the list
    // was given before its window had its place on the screen left it under the bar.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, content,
                     [guard = QPointer<QueueSurfaceController>(this)](int minimum, int maximum) {
                         if (guard) guard->clearScrollBar(maximum > minimum);
                     });

    messageLabel_ =
        new TextLabel("", {.points = 11, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 2}});
    messageLabel_->setObjectName(QStringLiteral("messageLabel"));
    messageLabel_->setMaximumWidth(textWidth);
    if (!hud) {
        // The popover keeps its edge beside the tray icon, so a line that came and went would move
        // everything above it, and the detail beside it, under the pointer: it keeps its room.
        QSizePolicy policy = messageLabel_->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        messageLabel_->setSizePolicy(policy);
        messageLabel_->setFixedHeight(messageLabel_->cappedHeight());
    }
    messageLabel_->hide();
    // As many lines as its keys take: the popover's whole vocabulary while Away runs past three.
    hintLabel_ =
        new TextLabel("", {.points = 10.5, .colour = &palette::tertiaryLabel(), .lines = {.lineCap = 0}});
    hintLabel_->setObjectName(QStringLiteral("hintLabel"));
    hintLabel_->setMaximumWidth(textWidth);

    auto* overview = new QVBoxLayout(root_);
    overview->setContentsMargins(12, 12, 12, 10);
    overview->setSpacing(10);
    if (hud && !focused) {
        overview->addWidget(makeHudHeader());
        overview->addWidget(ownerStatusBanner_);
    }
    overview->addWidget(scroll, 1);
    if (hud && !focused) {
        overview->addWidget(makeHudContextBar());
        static_cast<QVBoxLayout*>(hudContextBar_->layout())->addWidget(handoffs_->makeHudEntry());
    }
    overview->addWidget(messageLabel_);
    overview->addWidget(hintLabel_);
    root_->setFixedWidth(setup_.width);
    buildDetail();
    updateKeyHints();
}

void QueueSurfaceController::setOnReveal(std::function<void(const SessionID&)> reveal) {
    onReveal_ = std::move(reveal);
    updateKeyHints();
}

void QueueSurfaceController::applySnapshot(const Snapshot& snapshot) {
    const bool wasAway = snapshot_ && snapshot_->ownerStatus == OwnerStatus::away;
    snapshot_ = snapshot;
    // Back from away: the popover opens on what the sessions left.
    if (wasAway && snapshot.ownerStatus != OwnerStatus::away &&
        setup_.presentation == SurfacePresentation::popover && handoffs_->hasHandoffsToShow())
        handoffs_->showAwayHandoffs();
    if (open_) scheduleRefresh();
}

void QueueSurfaceController::applyAwayHandoffs(const AwayHandoffSnapshot& handoffs) {
    handoffs_->apply(handoffs);
    if (open_) scheduleRefresh();
}

void QueueSurfaceController::setIntegrationWatch(const IntegrationWatchSummary& watch) {
    if (watch == integrationWatch_) return;
    integrationWatch_ = watch;
    if (open_) scheduleRefresh();
}

void QueueSurfaceController::watchChanged() {
    if (open_) scheduleRefresh();
}

bool QueueSurfaceController::selectRequest(const PendingRequestID& request,
                                           const std::vector<PendingRequest>& pending) {
    if (setup_.presentation != SurfacePresentation::hud || !snapshot_) return false;
    const auto listed = std::find_if(pending.begin(), pending.end(),
                                     [&](const PendingRequest& each) { return each.id() == request; });
    if (listed == pending.end()) return false;
    const std::vector<PendingRequest> held = snapshot_->pendingRequests();
    const bool stillHeld = std::any_of(held.begin(), held.end(), [&](const PendingRequest& each) {
        return each.id() == request && each.session() == listed->session();
    });
    if (!stillHeld) return false;
    selectRow(request);
    return true;
}

void QueueSurfaceController::useShellCallbacks(const QueueCallbacks& callbacks) {
    onSetOwnerStatus = callbacks.onSetOwnerStatus;
    onSetUpHarness = callbacks.onSetUpHarness;
    onTurnOffHarness = callbacks.onTurnOffHarness;
    onRevealAlwaysAllow = callbacks.onRevealAlwaysAllow;
    onRevealDenyReason = callbacks.onRevealDenyReason;
    onSetPassthrough = callbacks.onSetPassthrough;
    onDismissSession = callbacks.onDismissSession;
    onWatch = callbacks.onWatch;
    onHandoffsRead = callbacks.onHandoffsRead;
    onDismissCircles = callbacks.onDismissCircles;
    onPrepareInterrupt = callbacks.onPrepareInterrupt;
    onInterrupt = callbacks.onInterrupt;
    if (setup_.presentation == SurfacePresentation::popover) setOnReveal(callbacks.onReveal);
    wireSessionCards();
}

void QueueSurfaceController::surfaceDidOpen() {
    open_ = true;
    ++generation_;
    handoffs_->surfaceOpened();
    scheduleRefresh();
    dwellTimer_ = setup_.timers->repeating(dwellInterval, [guard = QPointer<QueueSurfaceController>(this)] {
        if (guard) guard->dwellTick();
    });
}

void QueueSurfaceController::takeKeyFocus() {
    root_->setFocus(Qt::ActiveWindowFocusReason);
    if (!root_->parentWidget()) return;
    anchorWatcher_ =
        std::make_unique<AnchorWatcher>(root_->window(), [guard = QPointer<QueueSurfaceController>(this)] {
            if (guard && guard->open_) guard->updateDetachedDetailPanel();
        });
    updateDetachedDetailPanel();
    dismissMonitors_ = std::make_unique<DismissMonitors>(
        std::vector<QPointer<QWidget>>{root_->window(), &rail_->panel()},
        [guard = QPointer<QueueSurfaceController>(this)] {
            if (guard && guard->open_ && guard->requestClose) guard->requestClose();
        },
        !focusStale_);
}

void QueueSurfaceController::surfaceDidClose() {
    open_ = false;
    ++generation_;
    handoffs_->surfaceClosed();
    dwellTimer_.reset();
    dismissTimer_.reset();
    focusStale_ = root_->window()->windowHandle() != nullptr &&
                  QGuiApplication::focusWindow() == root_->window()->windowHandle();
    dismissMonitors_.reset();
    anchorWatcher_.reset();
    // The reader goes with the surface: only a return or the owner's asking shows it again, so a
    // later opening shows the list and its selection.
    rail_->surfaceClosed();
    // A question left open is answered by nobody: it is asked again only by y.
    confirmingApproval_.reset();
    if (paneHost_) paneHost_->forgetWaiting();
    hideMessage();
    if (onDidClose) onDidClose();
}

void QueueSurfaceController::scheduleRefresh() {
    if (refreshInFlight_) {
        refreshQueued_ = true;
        return;
    }
    startRefresh();
}

void QueueSurfaceController::reloadFromQueue() {
    scheduleRefresh();
}

void QueueSurfaceController::startRefresh() {
    refreshInFlight_ = true;
    refreshQueued_ = false;
    [](QueueSurfaceController* self, std::uint64_t generation) -> MainTask {
        auto read = offMain(self, [queue = self->setup_.queue] {
            std::vector<QueueItem> items = queue->refresh();
            return std::pair{std::move(items), queue->selectedIndex()};
        });
        auto [items, selectedIndex] = co_await read;
        self->refreshInFlight_ = false;
        // A result asked for by an earlier opening never reaches the screen.
        if (self->generation_ == generation) self->renderQueue(items, selectedIndex);
        if (self->refreshQueued_) self->startRefresh();
    }(this, generation_);
}

bool QueueSurfaceController::approvalsCollapsed() const {
    return setup_.defaults && setup_.defaults->flag(approvalsCollapsedKey).value_or(false);
}

void QueueSurfaceController::toggleApprovals() {
    if (!setup_.defaults) return;
    setup_.defaults->setFlag(approvalsCollapsedKey, !approvalsCollapsed());
    scheduleRefresh();
}

void QueueSurfaceController::updateKeyHints() {
    const bool statusAnswers = snapshot_ && (snapshot_->ownerStatus == OwnerStatus::away ||
                                             snapshot_->ownerStatus == OwnerStatus::off);
    const std::optional<SessionCard> card = inspectedCard(setup_.clock->now());
    std::optional<bool> inspectedPassthrough;
    if (card && card->canSetPassthrough && onSetPassthrough) inspectedPassthrough = card->isPassthrough;
    const bool reading = handoffs_->isReading();
    std::optional<ReaderHintState> reader;
    if (reading) {
        const auto& clear = handoffs_->reader().clearing().request();
        const std::optional<AwayHandoff> selected = handoffs_->selectedHandoff();
        reader = ReaderHintState{
            .clearAsked = clear.has_value(),
            .clearSaving = clear && clear->stage == AwayHandoffClearing::Stage::saving,
            .pages = handoffs_->reader().readerRecords().size() >= 2,
            .selectedClearable = selected && selected->isReadyForOwner(),
        };
    }
    std::optional<SelectionHintState> selection;
    if (const std::optional<QueueItem>& item = renderedSelection_) {
        const bool readable = explanations_ && explanations_->canOpenScriptReader(*item);
        const bool composes = paneHost_ != nullptr;
        selection = SelectionHintState{
            .approves = item->allowsOneTapApproval(),
            .approvalAsks = item->allowsConfirmedApproval(),
            .denies = item->canApproveHere(),
            .answers = item->canAnswerHere() && !onReveal_,
            .composesRule = item->offersRule() && composes,
            .composesReason = item->canDenyWithReason() && composes,
            .passesThrough = item->canPassThroughHere,
            .explains = readable && explanations_->availableProvider(*item),
            .readable = readable,
            .opens = renderedOpenAction_.has_value(),
        };
    }
    hintLabel_->setColour(reading ? palette::secondaryLabel() : palette::tertiaryLabel());
    hintLabel_->setText(queueKeyHints(
        {.presentation = setup_.presentation,
         .content = setup_.content,
         .officeAnswers = static_cast<bool>(onReveal_),
         .listEmpty = lastDisplayedItemsEmpty_,
         .railVisible = rail_->isVisible(),
         .railMovesQuestions = isRailShowingSessionPane() && paneHost_->pane().questionCount() >= 2,
         .sessionsListed = !roster_->order().empty(),
         .statusAnswers = statusAnswers,
         .inspectedPassthrough = inspectedPassthrough,
         .inspectedDismissable = card && card->dismissable && onDismissSession,
         .handoffsOffered = !handoffs_->reader().entry().hidden && !isRailShowingSessionPane(),
         .selection = selection,
         .confirmingApproval = confirmingApproval_.has_value(),
         .reader = reader}));
}

void QueueSurfaceController::fitScrollToContent() {
    QLayout* layout = content_->layout();
    const int width = setup_.width - 24;
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    // The list scrolls beyond three quarters of its screen rather than growing past it.
    const int cap = surfaceContentCap();
    int listHeight = std::min(height, cap);
    // What the root's layout gives everything but the list, before the list first has its height too.
    QLayout* overview = root_->layout();
    const int whole = overview->hasHeightForWidth() ? overview->totalHeightForWidth(setup_.width)
                                                    : overview->totalSizeHint().height();
    const int rest = whole - overview->itemAt(overview->indexOf(scroll_))->sizeHint().height();
    if (setup_.presentation == SurfacePresentation::hud) {
        // The cap holds for the whole card: the list gives up its height before the request pane
        // under it loses its buttons.
        listHeight = cappedListHeight(height, rest, cap);
    } else if (heightRoom) {
        // Opened at the pointer, the popover may have less than the cap below or above it: the
        // list gives up its height before the key hints under it leave the screen.
        listHeight = std::min(listHeight, cappedListHeight(height, rest, heightRoom()));
    }
    // A list that scrolls keeps its right edge, the count label's too, clear of the scroll bar.
    const QScrollBar* bar = static_cast<QScrollArea*>(scroll_)->verticalScrollBar();
    clearScrollBar(height > listHeight || bar->maximum() > bar->minimum());
    scroll_->setFixedHeight(listHeight);
}

void QueueSurfaceController::clearScrollBar(bool scrolls) {
    const int right = scrolls ? scrollBarClearance : 0;
    if (sections_->contentsMargins().right() != right) sections_->setContentsMargins(0, 0, right, 0);
}

void QueueSurfaceController::showMessage(const std::string& text, const Colour& colour) {
    messageColour_ = colour;
    messageLabel_->setColour(*messageColour_);
    messageLabel_->setText(text);
    messageLabel_->show();
    messageTimer_ = setup_.timers->once(5.0, [guard = QPointer<QueueSurfaceController>(this)] {
        if (guard) guard->hideMessage();
    });
    if (onDidRender) onDidRender();
}

void QueueSurfaceController::hideMessage() {
    messageTimer_.reset();
    if (messageLabel_->isHidden()) return;
    messageLabel_->hide();
    if (onDidRender) onDidRender();
}

}  // namespace glim::app
