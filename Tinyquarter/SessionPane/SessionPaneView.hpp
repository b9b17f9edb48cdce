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
#include "Tinyquarter/SessionPane/FollowFace.hpp"
#include "Tinyquarter/SessionPane/InterruptFlow.hpp"
#include "Tinyquarter/SessionPane/PaneIdentity.hpp"
#include "Tinyquarter/SessionPane/PaneKeys.hpp"
#include "Tinyquarter/SessionPane/PaneRequestArea.hpp"
#include "Tinyquarter/SessionPane/PortraitBand.hpp"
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

class QScrollArea;
class QVBoxLayout;

namespace glim::app {

class AgentIconRenderer;
class PaneButton;
class PaneBodyView;
class LogStackView;
class PaneWatch;
class RecoveryStatusView;
class SessionRelationshipView;
class TextLabel;
class TurnCardView;
class WatchBudgetStatusView;

// The detail pane of one session beside the room: its portrait and spoken line, its name and
// state, faults and recovery, the going-in-circles notice, what it spends and its recent
// activity. The host pushes state in with `update`; the content is built again on every call,
// except the portrait while nothing it shows changed, and never while the button is held down
// over the pane. Its parts keep their own state: the portrait band, the identity band, the
// request area (with the diff area and the question form), the keys, the interrupt flow and the
// follow face.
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
    int questionCount() const { return requestArea_->questions().questionCount(); }
    bool canWatch() const;
    void openWatch();
    void showWatchEvidence();
    bool canDismiss() const;
    void scrollBody(int delta);
    void togglePassthrough();
    // Shows or hides what the session spends and its own actions under a waiting approval.
    void toggleSessionDetails();

    // The session's own actions, built anew on every rebuild.
    std::vector<QWidget*> sessionActionViews();
    std::vector<QWidget*> actionsRowViews();

    // The pane's state and its parts, for hosts and tests.
    bool isMenuOpen() const { return isMenuOpen_; }
    PaneMenuView* menuView() const { return menuView_; }
    bool isSessionDetailsExpanded() const { return sessionDetailsExpanded_; }
    const RuleComposition& rule() const { return requestArea_->rule(); }
    const DenyReasonComposition& denyReason() const { return requestArea_->denyReason(); }
    InterruptFlow& interruptFlow() { return interrupt_; }
    const InterruptFlow& interruptFlow() const { return interrupt_; }
    QuestionForm& questionForm() { return requestArea_->questions(); }
    const QuestionForm& questionForm() const { return requestArea_->questions(); }
    DiffArea& diffArea() { return requestArea_->diff(); }
    const DiffArea& diffArea() const { return requestArea_->diff(); }
    const FollowFace& followFace() const { return *follow_; }

    // What is shown, for hosts and tests.
    const std::optional<SessionCard>& card() const { return card_; }
    const std::optional<QueueItem>& request() const { return request_; }
    const std::optional<std::string>& spokenText() const { return spokenText_; }
    const std::optional<std::string>& portraitKey() const { return portrait_->key(); }
    bool bubbleExpanded() const { return bubbleExpanded_; }
    bool hasPendingRebuild() const { return pendingRebuild_ != nullptr; }
    int rebuildCount() const { return rebuildCount_; }
    int portraitBuildCount() const { return portrait_->buildCount(); }
    QScrollArea* bodyScroll() const { return bodyScroll_; }
    TextLabel* nameLabel() const { return identity_->nameLabel(); }
    TextLabel* statusLabel() const { return statusLabel_; }
    TextLabel* statePill() const { return identity_->statePill(); }
    TextLabel* stateDetail() const { return identity_->stateDetail(); }
    TextLabel* harnessLabel() const { return identity_->harnessLabel(); }
    // Who watches the session and what its letters spent; hidden while nobody watches it.
    WatchBudgetStatusView* watchLine() const { return identity_->watchLine(); }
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
    void positionMenu();
    void workOutOpenActions();
    // Closes the menu inside a rebuild, which then draws the pane without it.
    void dismissMenu();
    void makeFirstResponder();
    // The request area, the keys and the follow face, made on the body and the column they
    // belong to.
    void makeParts();
    // What the request area and the keys read of the pane.
    PaneShown shown();
    PaneKeys::Actions keyActions();
    // A press handler that acts on the pane only while it lives.
    std::function<void()> weakly(std::function<void(SessionPaneView&)> act);
    std::vector<QWidget*> detailsDisclosureViews();
    // The session's actions band shows its open button, with the key that opens it.
    bool opensSessionAboveFooter() const;

    AgentIconRenderer* icons_;
    desktop::UiTimers& timers_;
    bool drawsBackground_ = true;

    std::optional<SessionCard> card_;
    std::optional<QueueItem> request_;
    std::optional<TeamMember> team_;
    Density density_{};
    PaneCardActions cardActions_;
    std::optional<std::string> spokenText_;
    SessionLog::Reading tailReading_;
    bool bubbleExpanded_ = false;
    std::unique_ptr<desktop::UiTimer> pendingRebuild_;
    int rebuildCount_ = 0;

    QVBoxLayout* column_ = nullptr;
    Band parentBand_;
    std::unique_ptr<PortraitBand> portrait_;
    Band identityBand_;
    std::unique_ptr<PaneIdentity> identity_;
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

    PaneWatch* watch_ = nullptr;
    InterruptFlow interrupt_{OfficeSessionPane::actions};
    // Made once the body exists, whose height an expanded preview follows.
    std::unique_ptr<PaneRequestArea> requestArea_;
    std::unique_ptr<PaneKeys> keys_;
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
