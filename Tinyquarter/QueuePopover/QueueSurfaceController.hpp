#pragma once

// The controller of the status item's popover and of the HUD: one queue surface, two hosts.
// `PopoverController` (QueuePopover/PopoverController.hpp) presents it in the popover,
// `HudQueueSurface` (Hud/HudQueueSurface.hpp) in the HUD's card. It composes the parts beside it:
// the detail rail (`QueueDetailRail`), the roster with its floor filter (`QueueRoster`), the
// popover's answered section (`QueueAnsweredSection`), the usage limits (`QueueUsageSection`),
// the away hand-offs' reader (`AwayHandoffReaderFlow`) and the HUD's session pane
// (`HudSessionPaneHost`).

#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Model/ApprovalDecision.hpp"
#include "GlimCore/Opening/SessionOpener.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/ExplainController/Explanations.hpp"
#include "Tinyquarter/Handoff/Seams/HandoffLetterView.hpp"
#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/Office/OfficeSessionPane.hpp"
#include "Tinyquarter/Office/WatchSessionSource.hpp"
#include "Tinyquarter/OutcomeText/OutcomeWording.hpp"
#include "Tinyquarter/QueuePopover/Common/SurfaceModes.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailRail.hpp"
#include "Tinyquarter/QueuePopover/Detail/SessionDetailView.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffReaderFlow.hpp"
#include "Tinyquarter/QueuePopover/HudSessionPaneHost.hpp"
#include "Tinyquarter/QueuePopover/QueueAnsweredSection.hpp"
#include "Tinyquarter/QueuePopover/Roster/QueueRoster.hpp"
#include "Tinyquarter/QueuePopover/Usage/QueueUsageSection.hpp"
#include "Tinyquarter/QueueSeams/AnsweredHistorySection.hpp"
#include "Tinyquarter/QueueSeams/UnwatchedWarningView.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"
#include "Tinyquarter/Team/TeamRosterSource.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QComboBox;
class QVBoxLayout;
class QWidget;

namespace glim::desktop {
class Pasteboard;
}

namespace glim::app {

class AgentIconRenderer;
class AnchorWatcher;
class AwayHandoffReaderView;
class DismissMonitors;
class KeyCatcherView;
class PaneButton;
class PaneWatch;
class QueueDetailPanel;
class SectionHeaderView;
class SegmentedControl;
class SessionPaneView;
class TextLabel;

// The queue surface: every waiting approval and question with the buttons and keys that settle
// them, for the status item's popover and for the HUD. It owns its root view; the host puts
// that view in a window and tells it when the window opens and closes. Work on the queue runs
// off the GUI thread; results reach the screen only while the opening that asked for them lasts.
class QueueSurfaceController : public QObject {
    Q_OBJECT

public:
    struct Setup {
        std::shared_ptr<ApprovalQueue> queue;
        // Where the away hand-offs are kept; without one the reader still shows them but clears
        // none and marks no letter read.
        std::shared_ptr<AwayHandoffStore> awayHandoffStore{};
        SurfacePresentation presentation = SurfacePresentation::popover;
        SurfaceContent content = SurfaceContent::queue;
        // The list column's width.
        int width = 300;
        desktop::UiTimers* timers = nullptr;
        std::shared_ptr<const Clock> clock{};
        SessionOpener* opener = nullptr;
        // Where section collapse and the floor filter are kept; every section is expanded and
        // every floor shown without one.
        desktop::UserDefaults* defaults = nullptr;
        // The desktop's clipboard when none.
        desktop::Pasteboard* pasteboard = nullptr;
        // Sessions are drawn as dots without one.
        std::shared_ptr<AgentIconRenderer> iconRenderer{};
        SessionDetailViews detailViews{};
        // The popover's answered history below its header; the header and summary alone without.
        AnsweredHistorySectionFactory answeredHistory{};
        // The popover's warning rows for harnesses it does not see; none are shown without it.
        UnwatchedWarningViewFactory unwatchedWarning{};
        // Tells which sessions are watched; the detail shows no Watch line without it.
        std::shared_ptr<const WatchSessionSource> watch{};
        // Starts and stops a Watch from the HUD's session pane, which offers none without it.
        std::shared_ptr<PaneWatch> paneWatch{};
        // The Watch letter block of a hand-off report; letters are left out without it.
        HandoffLetterViewFactory letterView{};
        // The name of the detail rail's own window.
        std::string detailTitle = "Queue Detail";
        // Where the HUD's detail gets a lead's team from; a source of its own, which knows only
        // the live subagents, without one.
        std::shared_ptr<TeamRosterSource> teamRosters{};
    };

    explicit QueueSurfaceController(Setup setup, QObject* parent = nullptr);
    ~QueueSurfaceController() override;

    // The root view, which takes the keys; owned by the controller until a window adopts it.
    KeyCatcherView* view() const { return root_; }
    SurfacePresentation presentation() const { return setup_.presentation; }

    void applySnapshot(const Snapshot& snapshot);
    void applyAwayHandoffs(const AwayHandoffSnapshot& handoffs);
    // The detail on the away hand-offs, drawn again while the surface is open.
    void openAwayHandoffs();
    // Which harnesses the integration watch sees; the popover warns of the blind ones.
    void setIntegrationWatch(const IntegrationWatchSummary& watch);
    // The running explanations; every change to them draws the rows again. None offers no Explain.
    void setExplanations(std::shared_ptr<Explanations> explanations);
    // The Watch line and the pane's Watch action read the Watch afresh.
    void watchChanged();
    // In the HUD, selects `request` when `pending` and the last snapshot both still hold it;
    // false otherwise, and always in the popover.
    bool selectRequest(const PendingRequestID& request, const std::vector<PendingRequest>& pending);
    // Takes what the shell wired into its surface's callbacks. The popover leaves questions to the
    // office's reveal, where ⏎ opens them in a pane; the HUD answers in its own pane.
    void useShellCallbacks(const QueueCallbacks& callbacks);
    // In the HUD, pins the request's session and begins composing in its pane once the pane
    // shows the request; false in the popover.
    bool beginComposing(const PendingRequestID& request, PaneComposition composition);
    // The HUD's session pane in its detail rail; none in the popover.
    SessionPaneView* hudSessionPane() const;
    // The rail shows the pane in place of the read-only session detail.
    bool hudShowsSessionPane() const { return paneHost_ && paneHost_->shows(); }

    // The host's window shows, has been activated, and has closed.
    void surfaceDidOpen();
    void takeKeyFocus();
    void surfaceDidClose();
    bool isOpen() const { return open_; }
    // A refresh of the list is running or waiting to run.
    bool isRefreshing() const { return refreshInFlight_ || refreshQueued_; }

    // The list as last shown and the row drawn as selected.
    const std::vector<QueueItem>& renderedItems() const { return lastRenderedItems_; }
    const std::optional<QueueItem>& renderedSelection() const { return renderedSelection_; }

    // The session the detail shows: the one the pointer is on, else the pinned one.
    std::optional<SessionID> detailSession() const { return rail_->detailSession(); }
    const std::optional<SessionID>& pinnedSession() const { return rail_->pinnedSession(); }
    // The HUD's subagent whose report the detail shows in place of a session.
    const std::optional<SessionID>& reportedSubagent() const { return rail_->reportedSubagent(); }
    // The sessions of the owed and floor rows, in the order Tab walks them.
    const std::vector<SessionID>& rosterOrder() const { return roster_->order(); }
    bool isDetailRailVisible() const { return rail_->isVisible(); }
    int detailRailWidth() const { return rail_->width(); }
    // The away hand-off reader, in the rail while it reads.
    AwayHandoffReaderView& handoffReader() const { return handoffs_->reader(); }
    bool isReadingHandoffs() const { return handoffs_->isReading(); }
    QueueDetailPanel& detailPanel() const { return rail_->panel(); }
    // The floor whose requests and sessions the list shows; none for every floor.
    const std::optional<std::string>& floorFilter() const { return roster_->floorFilter(); }

    // The HUD closes itself 0.6 s after its last request was settled, when nothing else happened.
    bool autoDismissWhenEmptied = false;

    // Set by the host; each is skipped while unset.
    std::function<void()> requestClose;
    std::function<void()> onDidClose;
    // After every render, so the host can fit its window to the content.
    std::function<void()> onDidRender;
    // How high the host's window may be where it shows; the list scrolls to leave the rest whole.
    std::function<int()> heightRoom;
    std::function<void(OwnerStatus)> onSetOwnerStatus;
    std::function<void(const HarnessID&, const std::string& text)> onSetUpHarness;
    std::function<void(const HarnessID&)> onTurnOffHarness;
    std::function<void(const QueueItem&)> onRevealAlwaysAllow;
    std::function<void(const QueueItem&)> onRevealDenyReason;
    std::function<void(const SessionID&, bool on)> onSetPassthrough;
    std::function<void(const SessionID&)> onDismissSession;
    std::function<void(const SessionID&, QWidget* window, std::function<void(const std::string&)> report)>
        onWatch;
    // The open surface's reader shows the hand-offs of the away period that closed at `closedAt`.
    std::function<void(Date closedAt)> onHandoffsRead;
    std::function<void(bool visible)> onDetailRailVisibilityChange;
    // The HUD pane's; its interrupt is offered only with both set.
    std::function<void(const SessionID&)> onDismissCircles;
    PrepareInterrupt onPrepareInterrupt;
    Interrupt onInterrupt;

private:
    struct DwellLabel {
        QPointer<TextLabel> label;
        PendingRequest request;
    };
    using Operation = std::function<ResolutionOutcome(ApprovalQueue&)>;

    void buildTree();
    // Calls `member` while the controller lives: the parts' widgets may outlive it.
    template <class... Arguments>
    std::function<void(Arguments...)> whileAlive(void (QueueSurfaceController::*member)(Arguments...)) {
        return [guard = QPointer<QueueSurfaceController>(this), member](Arguments... arguments) {
            if (guard) (guard->*member)(arguments...);
        };
    }
    // The popover's ⏎ hands the selected request's session to `reveal`, and its questions to the office.
    void setOnReveal(std::function<void(const SessionID&)> reveal);

    void scheduleRefresh();
    void startRefresh();
    void reloadFromQueue();
    void renderQueue(const std::vector<QueueItem>& items, std::size_t selectedIndex);
    void renderRows(const std::vector<QueueItem>& items, std::size_t selectedIndex);
    // The rows' "1–9 answer" shows while the digits reach the list: not while the HUD's detail has them.
    void showRowAnswerKeys();
    void renderEmptyState(bool hiddenElsewhere);
    bool approvalsCollapsed() const;
    void toggleApprovals();
    void syncOwnerStatus();
    void updateKeyHints();
    void fitScrollToContent();
    // The HUD keeps the selected request in sight, however far down the list it is.
    void scrollToSelection();
    void dwellTick();

    void routeKey(Key key);
    void handleKey(Key key);
    void moveSelection(bool forward);
    void performQueueAction(Operation operation);
    void dismissIfEmptied(const ResolutionOutcome& outcome, std::uint64_t revision);
    void selectRow(const PendingRequestID& id);
    void openSelected();
    void openSession(const SessionOpener::Action& action);
    std::optional<SessionOpener::Action> openActionFor(const PendingRequest& request) const;
    void revealForComposing(const QueueItem& item, bool rule);
    // Starts or shows the request's reading (`explain`), else opens its script reader.
    void presentExplanation(const QueueItem& item, bool explain);
    bool isExplanationReading(const QueueItem& item) const;
    // Whether the selected request was being read; its reading is stopped.
    bool stopSelectedReading();
    // A destructive request's approval waits for ⏎ on the confirmation in its row.
    void askToApprove(const QueueItem& item);
    void approveConfirmed(QueueItem item);
    void cancelApproval();
    // The popover's confirmation took the key.
    bool routeConfirmationKey(Key key);
    void makeHudSessionPane();
    void refreshHUDSessionPane(const std::vector<QueueItem>& items, Date now);
    // The rail shows the pane, which then takes the keys first.
    bool isRailShowingSessionPane() const;
    void composeInPane(const QueueItem& item, PaneComposition composition);
    // Pins the approval's session and hands `key` to the pane once it shows the approval.
    void keyToPane(const QueueItem& item, Key key);
    // The rail's panel takes the keyboard only while a reason is typed in its pane, and gives
    // it back to the surface after.
    // The list's right edge stands clear of its scroll bar while it scrolls.
    void clearScrollBar(bool scrolls);
    void updateRailKey();
    bool isComposingReasonInRail() const;
    // The detail panel takes the keyboard when its reason field is open.
    void giveKeyboardToReason();

    void showMessage(const std::string& text, const Colour& colour);
    // `w`: a Watch of the pinned session, else of the selected request's.
    void watchSession();
    void hideMessage();

    void addRoster();
    QWidget* makeHudHeader();
    QWidget* makeHudContextBar();
    // Gives an entry of the context bar the height its title's lines take at the bar's width: the
    // HUD sizes its card from the surface's size hint, which leaves lines out.
    void fitHudEntry(PaneButton& entry) const;
    void makeUsageSection();
    void showUsageDetail();
    void makeHandoffReaderFlow();
    void renderHandoffs(Date now);
    // What scrolling content may take of the surface's screen.
    int surfaceContentCap() const;
    // The details' scroll views to their content in a rail `railWidth` wide, inside the cap.
    void fitDetailScrolls(int railWidth);
    // Renders the last list again at once, keeping the selected request.
    void reloadQueue();
    void renderUnwatched();
    void buildDetail();
    // Hands the detail's cards what their buttons and links do, with the shell's closures as set now.
    void wireSessionCards();
    void renderRoster();
    // A session inspected on another floor leaves the detail.
    void floorChosen();
    std::optional<SessionCard> inspectedCard(Date now) const;
    void inspectSession(const SessionID& session, bool pinned);
    void clickCharacter(const SessionID& session, character::Row row);
    void cycleRoster(int step);
    void returnToOverview();
    void refreshInspection();
    void renderSessionDetail(Date now);
    // The team of the inspected session (or reported subagent), Watch badges filled in; HUD only.
    std::shared_ptr<const TeamMember> teamRoster();
    void renderTeam(Date now);
    void renderTeamLines(const TeamMember* member, Date now);
    void renderSubagentReport(const TeamMember* member, Date now);
    void renderTeamCrumbs(const TeamMember& roster, const TeamMember* member);
    void loadTeamTree();
    void openTeamMember(const SessionID& session);
    void revealTeamMember(const SessionID& session);
    void goUpLevel();
    void sessionTabChanged(SessionTab tab);
    void updateDetailRail();
    void updateDetachedDetailPanel();
    void openDetailSession();
    void copyToPasteboard(const std::string& text, const std::string& label);
    // The inspected card, or none after saying that nothing is inspected.
    std::optional<SessionCard> cardToCopyFrom();
    void copyResumeCommand();
    void copySessionIdentifier();
    void copyCardOutput();
    void toggleInspectedPassthrough();
    void dismissInspectedSession();
    void dismissErroredSession(const SessionID& session);

    Setup setup_;
    std::optional<Snapshot> snapshot_;
    IntegrationWatchSummary integrationWatch_;
    std::function<void(const SessionID&)> onReveal_;
    std::shared_ptr<Explanations> explanations_;
    Explanations::Observation explainObservation_;

    bool open_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t interactionRevision_ = 0;
    bool refreshInFlight_ = false;
    bool refreshQueued_ = false;
    std::unique_ptr<desktop::UiTimer> dwellTimer_;
    std::unique_ptr<desktop::UiTimer> messageTimer_;
    // The label draws with a pointer to its colour, which outlives the sentence it came with.
    std::optional<Colour> messageColour_;
    std::unique_ptr<desktop::UiTimer> dismissTimer_;
    std::unique_ptr<DismissMonitors> dismissMonitors_;
    // The surface closed with the keyboard and no focus change has come since: Qt still names its
    // window the focus window, and the server's change that ends that may come after it opens
    // again, where it must not read as the keyboard leaving the new showing.
    bool focusStale_ = false;
    std::unique_ptr<AnchorWatcher> anchorWatcher_;

    std::vector<QueueItem> lastRenderedItems_;
    std::optional<QueueItem> renderedSelection_;
    std::optional<SessionOpener::Action> renderedOpenAction_;
    bool lastDisplayedItemsEmpty_ = true;
    std::vector<DwellLabel> dwellLabels_;

    std::optional<SessionOpener::Action> sessionDetailOpenAction_;
    // What each team area last showed: an area is built again only when its key changes.
    std::optional<std::string> teamOverviewKey_;
    std::optional<std::string> subagentReportKey_;
    std::optional<std::string> teamCrumbsKey_;
    std::map<SessionID, QPointer<TextLabel>> teamOverviewStatuses_;

    KeyCatcherView* root_ = nullptr;
    QWidget* ownerStatusRow_ = nullptr;
    SegmentedControl* ownerStatusControl_ = nullptr;
    QComboBox* ownerStatusMenu_ = nullptr;
    TextLabel* hudAgentCount_ = nullptr;
    TextLabel* ownerStatusBanner_ = nullptr;
    TextLabel* countLabel_ = nullptr;
    SectionHeaderView* approvalsHeader_ = nullptr;
    QWidget* queueSection_ = nullptr;
    QVBoxLayout* queueRows_ = nullptr;
    QVBoxLayout* sections_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* scroll_ = nullptr;
    TextLabel* messageLabel_ = nullptr;
    TextLabel* hintLabel_ = nullptr;
    // The row that asks before its destructive request runs, as last rendered.
    std::optional<QueueItem> confirmingApproval_;
    TextLabel* hiddenElsewhereLabel_ = nullptr;
    QWidget* unwatchedSection_ = nullptr;
    QVBoxLayout* unwatchedRows_ = nullptr;
    std::unique_ptr<QueueRoster> roster_;
    // Only the popover's list has one.
    std::unique_ptr<QueueAnsweredSection> answered_;
    std::unique_ptr<QueueDetailRail> rail_;
    // The away hand-offs' reader, list and entry.
    std::unique_ptr<AwayHandoffReaderFlow> handoffs_;
    // Only the HUD has one.
    std::unique_ptr<HudSessionPaneHost> paneHost_;
    // The popover's usage section and its header, or the HUD's usage detail in the rail, opened
    // from the entry in its context bar.
    std::unique_ptr<QueueUsageSection> usage_;
    SessionDetailView* sessionDetail_ = nullptr;
    // The HUD's usage and hand-off entries below its list.
    QWidget* hudContextBar_ = nullptr;
};

}  // namespace glim::app
