#pragma once

#include "GlimCore/Opening/SessionOpener.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "Tinyquarter/AgentIcon/WatchBadge.hpp"
#include "Tinyquarter/QueuePopover/Common/SurfaceModes.hpp"
#include "Tinyquarter/QueuePopover/Detail/SessionDetailTabs.hpp"
#include "Tinyquarter/QueueSeams/SessionActivityView.hpp"
#include "Tinyquarter/QueueSeams/SessionCardView.hpp"
#include "Tinyquarter/QueueSeams/SessionRailView.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace glim::app {

class AgentIconRenderer;
class ContextMeterView;
class TeamChartView;
class PaneButton;
class PixelImageView;
class TextLabel;

// The views the detail is made of that live elsewhere; each is left out while missing.
struct SessionDetailViews {
    SessionCardViewFactory cards;
    SessionActivityViewFactory activity;
    SessionRailViewFactory rail;  // the HUD's Activity tab
};

// The session the owner points at, in the queue surface's detail rail: its head and title, in
// the HUD the tabs of an inspector, the card with its recent activity or its facts, how full its
// context is, and buttons to open it, copy its resume command and its identifier.
class SessionDetailView : public QWidget {
public:
    SessionDetailView(SurfacePresentation presentation, const SessionDetailViews& views,
                      AgentIconRenderer* icons, desktop::UiTimers& timers, QWidget* parent = nullptr);
    ~SessionDetailView() override;

    // Shows `card` (none: nothing inspected); `badge` names its repository, `open` is where the
    // open button goes, `watch` what a Watch says of it (none: not watched).
    void render(const std::optional<SessionCard>& card, const std::optional<std::string>& badge,
                const std::optional<SessionOpener::Action>& open, const std::optional<std::string>& watch);

    // The inspected agent for the Activity tab; none while no agent is inspected.
    // `watch`: who watches the session, ringing the rail's head.
    void renderActivity(const Agent* agent, const std::optional<SessionCard>& card,
                        const std::optional<WatchBadge>& watch);
    // While the Activity tab shows, its keys go to it first.
    bool isRailActivityActive() const;
    bool handleRailKey(const Key& key);

    // A subagent that is no session of its own: its name and grey head in the header, its report
    // in place of the tabs, the card and the buttons.
    struct ReportedMember {
        std::string name;
        std::optional<PixelImage> head{};
    };
    // The HUD's team: whether the inspected member leads one (the Team tab), and the member whose
    // report shows instead of a session. Called after `render`.
    void showTeam(bool hasTeam, const std::optional<ReportedMember>& reported);
    // The card's own parent and children, left out while the team views list them.
    void showCardFamily(bool shows);

    // What the card's and the facts' buttons and links do.
    void setCardActions(const SessionCardActions& actions);
    // The part below the tabs scrolls when it is taller than what a screen's `contentCap` leaves
    // it at `width`.
    void fitScroll(int width, int contentCap);
    QScrollArea& scroll() const { return *scroll_; }

    const std::vector<SessionTab>& tabs() const { return tabList_; }
    SessionTab selectedTab() const { return selectedTab_; }
    void selectTab(SessionTab tab);

    // The HUD's team areas, filled by the queue surface; none in the popover.
    QVBoxLayout* teamLines() const { return teamLines_; }
    QVBoxLayout* teamCrumbs() const { return teamCrumbs_; }
    QVBoxLayout* subagentReport() const { return subagentReport_; }
    TeamChartView* teamChart() const { return teamChart_; }

    std::function<void()> onClose;
    std::function<void()> onOpen;
    std::function<void()> onCopyResume;
    std::function<void()> onCopyIdentifier;
    // The content changed its height.
    std::function<void()> onDidResize;
    // The owner picked a tab.
    std::function<void(SessionTab)> onTabChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillTabs();
    void updateVisibility();

    SurfacePresentation presentation_;
    AgentIconRenderer* icons_;
    std::unique_ptr<SessionCardView> card_;
    std::unique_ptr<SessionActivityView> activity_;
    std::unique_ptr<SessionCardView> facts_;
    std::unique_ptr<SessionRailView> rail_;
    std::vector<SessionTab> tabList_;
    SessionTab selectedTab_ = SessionTab::overview;
    bool contextAvailable_ = false;
    bool resumeAvailable_ = false;
    bool hasTeam_ = false;
    bool reported_ = false;

    QScrollArea* scroll_ = nullptr;
    PixelImageView* avatar_ = nullptr;
    TextLabel* title_ = nullptr;
    TextLabel* subtitle_ = nullptr;
    TextLabel* watchStatus_ = nullptr;
    QWidget* tabBar_ = nullptr;
    QHBoxLayout* tabButtons_ = nullptr;
    QButtonGroup* tabGroup_ = nullptr;
    ContextMeterView* meter_ = nullptr;
    PaneButton* open_ = nullptr;
    PaneButton* copyResume_ = nullptr;
    PaneButton* copyID_ = nullptr;
    QWidget* teamLinesSection_ = nullptr;
    QVBoxLayout* teamLines_ = nullptr;
    QWidget* teamCrumbsHost_ = nullptr;
    QVBoxLayout* teamCrumbs_ = nullptr;
    QWidget* subagentReportSection_ = nullptr;
    QVBoxLayout* subagentReport_ = nullptr;
    TeamChartView* teamChart_ = nullptr;
};

}  // namespace glim::app
