#pragma once

#include "GlimCore/Opening/SessionOpener.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimScene/Layout/FloorPatch.hpp"
#include "Tinyquarter/ExplainController/Explanations.hpp"
#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/Keys/KeyStroke.hpp"
#include "Tinyquarter/Office/OfficeSessionPane.hpp"
#include "Tinyquarter/Office/PaneDensity.hpp"
#include "Tinyquarter/Office/WatchSessionSource.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"
#include "Tinyquarter/SessionPane/DenyReasonComposition.hpp"
#include "Tinyquarter/SessionPane/DiffArea.hpp"
#include "Tinyquarter/SessionPane/FollowFace.hpp"
#include "Tinyquarter/SessionPane/InterruptFlow.hpp"
#include "Tinyquarter/SessionPane/QuestionForm.hpp"
#include "Tinyquarter/SessionPane/RuleComposition.hpp"
#include "Tinyquarter/SessionPane/SessionFactsLine.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"
#include "Tinyquarter/Widgets/PaneMenuView.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace glim::app {

class AgentIconRenderer;
class PaneButton;
class PaneBodyView;
class LogStackView;
class PaneWatch;
class PillView;
class PixelImageView;
class RecoveryStatusView;
class SessionRelationshipView;
class TextLabel;
class TurnCardView;
class WatchBudgetStatusView;

// The detail pane of one session beside the room: its portrait and spoken line, its name and
// state, faults and recovery, the going-in-circles notice, what it spends and its recent
// activity. The host pushes state in with `update`; the content is built again on every call,
// except the portrait while nothing it shows changed, and never while the button is held down
// over the pane. Its parts keep their own state: the follow face, the diff area, the question
// form and the interrupt flow.
class SessionPaneView final : public QWidget, public OfficeSessionPane {
public:
    using Density = PaneDensity;

    explicit SessionPaneView(AgentIconRenderer* icons = nullptr,
                             desktop::UiTimers& timers = desktop::UiTimers::system(),
                             QWidget* parent = nullptr);
    ~SessionPaneView() override;

    // The office's pane.
    void update(const PaneContent& content, PaneCardActions actions) override;
    void showStatus(const std::optional<std::string>& text, NoticeTone tone) override;
    void beginDenyWithReason() override;
    void beginAlwaysAllow() override;
    void setFloor(const std::optional<scene::FloorPatch>& floor) override;
    QWidget& widget() override { return *this; }

    // The pane keeps the card, which can hold megabytes of output: a host that hands its own over
    // spares a copy.
    void update(std::optional<SessionCard> card, const std::optional<QueueItem>& request,
                const std::set<std::string>& answered, const ApprovalQueue::Selections& selections,
                const ApprovalQueue::FreeText& freeText, const Density& density,
                const std::optional<TeamMember>& team = std::nullopt);
    // Builds again keeping the scroll position, when a card is shown.
    void refresh();
    // Moves the shown request's wait on to `now`, nothing else: for the host's tick, which must
    // not rebuild a pane the owner may be typing in.
    void refreshWait();
    void showStatus(const std::optional<std::string>& text, const Colour& colour);

    // The session's log for the tail; none: no log.
    std::function<std::optional<SessionLog>(const SessionID&)> logProvider;
    std::function<void()> onDismissCircles;
    // Whether the primary button is down with the pointer inside the pane; replaceable so a
    // test can hold the button.
    std::function<bool()> mouseIsDownInside;
    // The time the tail's rows are measured against; the desktop clock when unset.
    std::function<Date()> now;
    void setDrawsBackground(bool draws);

    // The keys: one state machine behind three ways in, which differ only in where a key the
    // pane does not take goes. `handleKey` drops it; `handleHostedKey` hands it to `onHostKey`
    // and says whether the pane took it; a press while the pane has the keyboard is ignored, so
    // it travels up to the parent.
    void handleKey(const std::optional<Key>& key);
    bool handleHostedKey(const KeyStroke& stroke);
    // For a host whose own view mapped the press already.
    bool handleHostedKey(const Key& key);
    std::function<void(const Key&)> onHostKey;
    // What a host that calls the other `update` offers for every card it shows.
    void setCardActions(PaneCardActions actions) { cardActions_ = std::move(actions); }
    const PaneCardActions& cardActions() const { return cardActions_; }

    // Explain for the requests shown; none offers nothing of it. Not owned.
    void setExplanations(Explanations* explanations) override;
    // Watch for the sessions shown; none offers nothing of it. Not owned.
    void setWatch(PaneWatch* watch) override;
    // Where the shown session, its request and its repository can be opened, worked out by
    // `update` with `opener` (the shared one when unset).
    SessionOpener* opener = nullptr;
    std::optional<SessionOpener::Action> sessionOpenAction;
    std::optional<SessionOpener::Action> requestOpenAction;
    std::optional<SessionOpener::Action> repositoryOpenAction;

    // The pane's actions, by the names the keys and the menu use.
    std::vector<PaneMenuItem> menuItems() const;
    bool hasMenu() const;
    void openMenu();
    void closeMenu();
    void toggleMenu();
    void runMenuItem(const PaneMenuItem& item);
    void toggleDiff();
    void selectFile(int index);
    int questionCount() const { return questions_.questionCount(); }
    bool canWatch() const;
    void openWatch();
    void showWatchEvidence();
    bool canDismiss() const;
    bool canReadScript() const;
    bool isReadingExplanation() const;
    // The provider Explain would use for the shown approval; none: the footer offers no Explain.
    std::optional<ExplainProvider> footerExplainProvider() const;
    void scrollBody(int delta);
    void togglePassthrough();
    // Shows or hides what the session spends and its own actions under a waiting approval.
    void toggleSessionDetails();
    void openScript(bool explaining);

    // What a waiting request brings into the pane, built anew on every rebuild: the decision
    // card with the request or question area, its footer, and the session's own actions.
    std::vector<QWidget*> approvalBandViews(const RowsByLabel& rows);
    std::vector<QWidget*> requestAreaViews(const QueueItem& item, const ApprovalRequest& request,
                                           const RowsByLabel& rows);
    std::vector<QWidget*> decisionFooterViews();
    std::vector<QWidget*> questionAreaViews(const QueueItem& item, const InputRequest& request,
                                            const RowsByLabel& rows);
    std::vector<QWidget*> sessionActionViews();
    std::vector<QWidget*> actionsRowViews();

    // The pane's state and its parts, for hosts and tests.
    bool isMenuOpen() const { return isMenuOpen_; }
    PaneMenuView* menuView() const { return menuView_; }
    bool isSessionDetailsExpanded() const { return sessionDetailsExpanded_; }
    const RuleComposition& rule() const { return rule_; }
    const DenyReasonComposition& denyReason() const { return denyReason_; }
    InterruptFlow& interruptFlow() { return interrupt_; }
    const InterruptFlow& interruptFlow() const { return interrupt_; }
    QuestionForm& questionForm() { return questions_; }
    const QuestionForm& questionForm() const { return questions_; }
    DiffArea& diffArea() { return *diff_; }
    const DiffArea& diffArea() const { return *diff_; }
    const FollowFace& followFace() const { return *follow_; }

    // What is shown, for hosts and tests.
    const std::optional<SessionCard>& card() const { return card_; }
    const std::optional<QueueItem>& request() const { return request_; }
    const std::optional<std::string>& spokenText() const { return spokenText_; }
    const std::optional<std::string>& portraitKey() const { return portraitKey_; }
    bool bubbleExpanded() const { return bubbleExpanded_; }
    bool hasPendingRebuild() const { return pendingRebuild_ != nullptr; }
    int rebuildCount() const { return rebuildCount_; }
    int portraitBuildCount() const { return portraitBuildCount_; }
    QScrollArea* bodyScroll() const { return bodyScroll_; }
    TextLabel* nameLabel() const { return nameLabel_; }
    TextLabel* statusLabel() const { return statusLabel_; }
    TextLabel* statePill() const { return statePill_; }
    TextLabel* stateDetail() const { return stateDetail_; }
    TextLabel* harnessLabel() const { return harnessLabel_; }
    // Who watches the session and what its letters spent; hidden while nobody watches it.
    WatchBudgetStatusView* watchLine() const { return watchLine_; }
    // The bands by their names ("portraitBand", "faultBand", …).
    QWidget* band(const QString& name) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // ⇥ and ⇧⇥ are the pane's keys, not a move of the focus.
    bool focusNextPrevChild(bool) override { return false; }
    void resizeEvent(QResizeEvent* event) override;
    // The open menu follows the action band wherever a layout pass moves it; the tail log
    // follows the viewport's height.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Band {
        QWidget* view = nullptr;
        QVBoxLayout* layout = nullptr;
    };

    Band makeBand(const char* name);
    static void fillBand(Band& band, const std::vector<QWidget*>& views);
    const Colour& secondaryTextColour() const;
    Date currentTime() const;

    void rebuild();
    void rebuildKeepingScroll();
    void rebuildTick();
    void layoutCard();
    void layoutNobody();
    void fillIdentity(const RowsByLabel& rows);
    void fillPortrait();
    void updateWatchLine();
    std::vector<QWidget*> faultViews(const RowsByLabel& rows);
    std::vector<QWidget*> circlesViews(const CirclesNote& note);
    std::vector<QWidget*> spendViews(const RowsByLabel& rows);
    std::optional<std::string> teamDetail() const;
    QWidget* rowView(const SessionCard::Row& row);

    // What the host set; QWidget has an `actions` of its own.
    PaneActions& host() { return OfficeSessionPane::actions; }
    const PaneActions& host() const { return OfficeSessionPane::actions; }
    bool takeKey(const Key& key);
    bool takeGeneralKey(const Key& key);
    bool takeMovement(int delta);
    void decide(const ApprovalDecision& decision);
    void closeOrCollapse();
    void positionMenu();
    void workOutOpenActions();
    // Closes the menu inside a rebuild, which then draws the pane without it.
    void dismissMenu();
    void makeFirstResponder();
    void wireCompositions();
    // The diff area and the follow face, made on the body and the column they belong to.
    void makeParts();
    Explanations::ReaderCallbacks readerCallbacks();
    // A press handler that acts on the pane only while it lives.
    std::function<void()> weakly(std::function<void(SessionPaneView&)> act);
    PaneButton* passThroughButton();
    std::vector<QWidget*> approvalFooterViews(const QueueItem& item);
    std::vector<QWidget*> detailsDisclosureViews();
    // The session's actions band shows its open button, with the key that opens it.
    bool opensSessionAboveFooter() const;
    static TextLabel* legendLabel(const std::vector<std::string>& parts, double points);

    AgentIconRenderer* icons_;
    desktop::UiTimers& timers_;
    bool drawsBackground_ = true;

    std::optional<SessionCard> card_;
    std::optional<QueueItem> request_;
    std::optional<TeamMember> team_;
    Density density_{};
    PaneCardActions cardActions_;
    std::optional<scene::FloorPatch> floor_;
    std::optional<std::string> spokenText_;
    std::optional<std::string> portraitKey_;
    SessionLog::Reading tailReading_;
    bool bubbleExpanded_ = false;
    std::unique_ptr<desktop::UiTimer> pendingRebuild_;
    int rebuildCount_ = 0;
    int portraitBuildCount_ = 0;

    QVBoxLayout* column_ = nullptr;
    Band parentBand_;
    QWidget* portraitBand_ = nullptr;
    QHBoxLayout* portraitLayout_ = nullptr;
    Band identityBand_;
    QWidget* identityLine_ = nullptr;
    PixelImageView* stateGlyph_ = nullptr;
    TextLabel* nameLabel_ = nullptr;
    TextLabel* blockedMarker_ = nullptr;
    TextLabel* dwellLabel_ = nullptr;
    QWidget* subtitleLine_ = nullptr;
    std::vector<QWidget*> lineIndents_;
    PillView* pillBox_ = nullptr;
    TextLabel* statePill_ = nullptr;
    TextLabel* stateDetail_ = nullptr;
    QWidget* harnessLine_ = nullptr;
    TextLabel* harnessLabel_ = nullptr;
    WatchBudgetStatusView* watchLine_ = nullptr;
    TextLabel* routingLabel_ = nullptr;
    QScrollArea* bodyScroll_ = nullptr;
    PaneBodyView* body_ = nullptr;
    Band circlesBand_;
    Band faultBand_;
    Band approvalBand_;
    Band sessionActionsBand_;
    Band recordBand_;
    Band relationshipBand_;
    SessionRelationshipView* relationships_ = nullptr;
    Band detailsDisclosureBand_;
    Band spendBand_;
    TurnCardView* turnCard_ = nullptr;
    Band tailStack_;
    LogStackView* tailLog_ = nullptr;
    RecoveryStatusView* recoveryView_ = nullptr;
    Band circlesFooterBand_;
    TextLabel* statusLabel_ = nullptr;
    // The label keeps a reference to its colour; callers pass colours that do not outlive the call.
    std::optional<Colour> statusColour_;
    Band answerBand_;
    Band actionBand_;

    Explanations* explanations_ = nullptr;
    Explanations::Observation explainObservation_;
    PaneWatch* watch_ = nullptr;
    RuleComposition rule_;
    DenyReasonComposition denyReason_;
    InterruptFlow interrupt_{OfficeSessionPane::actions};
    QuestionForm questions_{OfficeSessionPane::actions, *this};
    // Made once the body exists, whose height an expanded preview follows.
    std::unique_ptr<DiffArea> diff_;
    bool sessionDetailsExpanded_ = false;
    bool isMenuOpen_ = false;
    PaneMenuView* menuView_ = nullptr;

    // Following the session live, its relatives, and the tail of its activity with what led up
    // to a waiting request.
public:
    // Whether the pane can show the session's live log: a log provider, a live card, no waiting
    // request.
    bool canFollow() const;
    bool isFollowing() const { return isFollowing_; }
    bool isFollowViewShown() const { return isFollowing_ && canFollow(); }
    void setFollowing(bool following);
    // Brings one row of the log into view, entering the follow view when needed.
    void followTarget(const SessionLog::Key& key);
    // The status labels of the team lines, by member.
    const std::map<SessionID, QPointer<TextLabel>>& teamStatuses() const { return teamStatuses_; }
    std::optional<WatchSessionInfo> watchInfo() const;

private:
    void showFollowView(bool shown);
    void renderFollowView(const SessionCard& card, const RowsByLabel& rows);
    void updateJumpControl();
    void toggleActivity(const SessionLog::Row& row);
    void renderRelationships(const SessionCard& card);
    void renderRecord(const SessionCard& card, const TeamMember* member, bool hasTeamParent);
    void renderTail(std::vector<SessionCard::Activity> entries, const std::optional<SessionLog>& log,
                    std::size_t limit, const std::optional<std::string>& note, bool live,
                    const std::optional<PixelImage>& headImage);
    // Limits the tail log to the room the body leaves below its top, at least 40 points.
    void fitTailLog();
    std::vector<QWidget*> leadUpViews();
    std::optional<PixelImage> logHeadImage(const SessionCard& card);
    std::shared_ptr<AgentIconRenderer> sharedIcons() const;

    bool isFollowing_ = false;
    // Made once the column holds the body it goes above.
    std::unique_ptr<FollowFace> follow_;
    QPointer<QWidget> actionTrailingSlot_;
    Band leadUpBand_;
    std::optional<std::string> teamLayoutKey_;
    std::optional<std::string> recordLayoutKey_;
    std::map<SessionID, QPointer<TextLabel>> teamStatuses_;
    // The plain relationship view offers Dismiss on an errored subagent.
    bool relationshipsDismiss_ = false;
    bool finishedExpanded_ = false;
    bool taskExpanded_ = false;
};

}  // namespace glim::app
