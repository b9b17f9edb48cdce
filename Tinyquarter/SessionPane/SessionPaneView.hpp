#pragma once

#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimScene/Layout/FloorPatch.hpp"
#include "Tinyquarter/Activity/SessionLog.hpp"
#include "Tinyquarter/ExplainController/Explanations.hpp"
#include "Tinyquarter/Office/OfficeSessionPane.hpp"
#include "Tinyquarter/Office/PaneDensity.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/SessionPane/SessionFactsLine.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"

#include <functional>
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
class Colour;
class LogStackView;
class PillView;
class PixelImageView;
class RecoveryStatusView;
class SessionRelationshipView;
class TextLabel;
class TurnCardView;

// The detail pane of one session beside the room: its portrait and spoken line, its name and
// state, faults and recovery, the going-in-circles notice, what it spends and its recent
// activity. The host pushes state in with `update`; the content is built again on every call,
// except the portrait while nothing it shows changed, and never while the button is held down
// over the pane.
class SessionPaneView final : public QWidget, public OfficeSessionPane {
public:
    using Density = PaneDensity;

    explicit SessionPaneView(AgentIconRenderer* icons = nullptr, desktop::UiTimers& timers = desktop::UiTimers::system(),
                             QWidget* parent = nullptr);
    ~SessionPaneView() override;

    // The office's pane.
    void update(const PaneContent& content, PaneCardActions actions) override;
    void setExplanations(Explanations* explanations) override;
    void showStatus(const std::optional<std::string>& text, NoticeTone tone) override;
    // The request area and its editors come with the pane's keys: nothing to open yet.
    void beginDenyWithReason() override {}
    void beginAlwaysAllow() override {}
    void setFloor(const std::optional<scene::FloorPatch>& floor) override;
    QWidget& widget() override { return *this; }

    void update(const std::optional<SessionCard>& card, const std::optional<QueueItem>& request,
                const std::set<std::string>& answered, const ApprovalQueue::Selections& selections,
                const ApprovalQueue::FreeText& freeText, const Density& density,
                const std::optional<TeamMember>& team = std::nullopt);
    // Builds again keeping the scroll position, when a card is shown.
    void refresh();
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
    // The bands by their names ("portraitBand", "faultBand", …).
    QWidget* band(const QString& name) const;

protected:
    void paintEvent(QPaintEvent* event) override;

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
    void fillTail(const std::vector<SessionCard::Activity>& activities, const std::optional<SessionLog>& log,
                  std::size_t limit, const std::optional<std::string>& note);
    std::vector<QWidget*> faultViews(const RowsByLabel& rows);
    std::vector<QWidget*> circlesViews(const CirclesNote& note);
    std::vector<QWidget*> spendViews(const RowsByLabel& rows);
    std::optional<std::string> teamDetail() const;
    QWidget* rowView(const SessionCard::Row& row);

    AgentIconRenderer* icons_;
    desktop::UiTimers& timers_;
    bool drawsBackground_ = true;

    std::optional<SessionCard> card_;
    Explanations* explanations_ = nullptr;
    Explanations::Observation explainObservation_;
    std::optional<QueueItem> request_;
    std::optional<TeamMember> team_;
    std::set<std::string> answered_;
    ApprovalQueue::Selections selections_;
    ApprovalQueue::FreeText freeText_;
    Density density_{};
    PaneCardActions cardActions_;
    std::optional<scene::FloorPatch> floor_;
    std::optional<std::string> spokenText_;
    std::optional<std::string> portraitKey_;
    SessionLog::Reading tailReading_;
    bool bubbleExpanded_ = false;
    bool isRebuilding_ = false;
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
    QWidget* watchLine_ = nullptr;
    TextLabel* routingLabel_ = nullptr;
    QScrollArea* bodyScroll_ = nullptr;
    QWidget* body_ = nullptr;
    Band circlesBand_;
    Band faultBand_;
    Band recordBand_;
    Band relationshipBand_;
    SessionRelationshipView* relationships_ = nullptr;
    Band spendBand_;
    TurnCardView* turnCard_ = nullptr;
    Band tailStack_;
    LogStackView* tailLog_ = nullptr;
    RecoveryStatusView* recoveryView_ = nullptr;
    Band circlesFooterBand_;
    TextLabel* statusLabel_ = nullptr;
    Band answerBand_;
    Band actionBand_;
};

}  // namespace glim::app
