#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Team/TeamLines.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QWidget>

class QVBoxLayout;

namespace glim::app {

class ActivityRowView;
class TextLabel;

// A lead's team as an organisation chart: the lead, a short connector, and an "ITS TEAM" box of
// seats in rows of four, with the team of every open seat in a nested box under its row. Seats
// whose subtree still works open by themselves; the user folds and unfolds any of them. Views
// are rebuilt only when the team's shape changes; otherwise the status texts and tool tips are
// re-set in place.
class TeamChartView : public QWidget {
    Q_OBJECT

public:
    // The shape a chart is built from: nothing that changes with time, tasks or context.
    struct Layout {
        SessionID id;
        std::string name;
        TeamMember::Standing standing;
        SpriteVariantID variant;
        std::optional<ModelIdentity> model;
        bool open = false;
        std::vector<Layout> children;

        bool operator==(const Layout&) const = default;
    };

    explicit TeamChartView(desktop::UiTimers& timers = desktop::UiTimers::system(),
                           QWidget* parent = nullptr);

    OpenMember onOpen;
    // The open state changed; called on the next event-loop turn, and the owner updates again.
    std::function<void()> onDidChange;

    void updateChart(const std::optional<TeamMember>& root,
                     const std::shared_ptr<AgentIconRenderer>& renderer, Date now);
    // Opens every box on the way to the member and the member's own; the caller updates after.
    void reveal(const SessionID& id);

    bool isOpen(const TeamMember& member) const;
    const std::optional<Layout>& builtLayout() const { return builtLayout_; }
    const std::map<SessionID, TextLabel*>& statusLabels() const { return statusLabels_; }
    const std::map<SessionID, ActivityRowView*>& seats() const { return seats_; }

private:
    Layout layoutOf(const TeamMember& member) const;
    void refresh(Date now);
    void rebuild(Date now);
    QWidget* leadHeader(const TeamMember& lead);
    QWidget* teamBox(const TeamMember& member, int depth, const std::optional<std::string>& title, Date now);
    QWidget* seat(const TeamMember& member, double scale, Date now);
    void toggle(const SessionID& id, bool wasOpen);

    desktop::UiTimers& timers_;
    QVBoxLayout* stack_;
    std::shared_ptr<AgentIconRenderer> renderer_;
    std::optional<TeamMember> root_;
    std::set<SessionID> opened_;
    std::set<SessionID> folded_;
    std::optional<SessionID> rootID_;
    std::optional<Layout> builtLayout_;
    std::map<SessionID, TextLabel*> statusLabels_;
    std::map<SessionID, ActivityRowView*> seats_;
};

}  // namespace glim::app
