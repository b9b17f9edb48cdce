/*
 * Shows the team of the session inspected in the HUD and lets the user move around in it.
 * renderTeam gets the roster, finds the rail's subject in it, and passes that member to the
 * renderers for the lines, the report and the crumbs, each of which keeps a key of what it last
 * drew and rebuilds its widgets when the key changes. Clicks come back through openTeamMember and
 * revealTeamMember, which change what is inspected or which tab is open and render again.
 * loadTeamTree fetches the tree in the background and renders if it changed.
 */
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Team/MemberDetail.hpp"
#include "Tinyquarter/Team/TeamChartView.hpp"
#include "Tinyquarter/Team/TeamLines.hpp"
#include "Tinyquarter/Team/TeamTexts.hpp"
#include "Tinyquarter/Widgets/ReplacedRows.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace glim::app {
namespace {

// How many finished members the detail's team lines list before it sums the rest up.
constexpr std::size_t shownDoneMembers = 3;

// A change that does not alter this text does not redraw the crumbs, so whatever a crumb displays
// has to be part of it. A native id s1, name scout and raw standing 2 without a badge give
// "s1|scout2".
std::string crumbKey(const TeamMember& member) {
    std::string key = member.id.native + "|" + member.name + std::to_string(rawValue(member.standing));
    if (member.watchBadge) key += member.watchBadge->name + (member.watchBadge->isAtPost ? "true" : "false");
    return key;
}

// The old widgets go first, so an empty list simply clears the area.
void fill(QVBoxLayout& area, const std::vector<QWidget*>& views) {
    removeRows(area);
    for (QWidget* view : views) area.addWidget(view);
}

}  // namespace

// Null outside the HUD, without a snapshot or without a subject. Member pointers found in the
// result point into its tree, so a caller must hold the shared pointer while using them.
std::shared_ptr<const TeamMember> QueueSurfaceController::teamRoster() {
    if (setup_.presentation != SurfacePresentation::hud || !snapshot_) return nullptr;
    const std::optional<SessionID> session = rail_->subject();
    if (!session) return nullptr;
    std::shared_ptr<const TeamMember> roster = setup_.teamRosters->roster(*session, *snapshot_);
    if (!roster || !setup_.watch) return roster;
    const WatchSessionSource& watch = *setup_.watch;
    const TeamMember& members = *roster;
    // The badges go into a new tree, so the roster shared with others stays as it is. With a watch
    // source, each call therefore returns a different tree, and pointers from one call do not
    // belong to the next.
    return std::make_shared<const TeamMember>(
        members.withWatchBadges([&watch, &members](const SessionID& member) -> std::optional<WatchBadge> {
            const std::optional<WatchSessionInfo> info = watch.sessionInfo(member, &members);
            return info ? info->badge : std::nullopt;
        }));
}

void QueueSurfaceController::renderTeam(Date now) {
    std::shared_ptr<const TeamMember> roster = teamRoster();
    const auto memberIn = [this](const std::shared_ptr<const TeamMember>& tree) -> const TeamMember* {
        const std::optional<SessionID> subject = rail_->subject();
        return tree && subject ? tree->find(*subject) : nullptr;
    };
    const TeamMember* member = memberIn(roster);
    if (rail_->reportedSubagent() && !member) {
        // The subagent left its team: the detail is the inspected session's again.
        rail_->endReport();
        // Ending the report changes the rail's subject, which both values are derived from, so
        // both are read again.
        roster = teamRoster();
        member = memberIn(roster);
    }
    sessionDetail_->showCardFamily(roster == nullptr);

    renderTeamLines(member, now);
    // The chart is left alone while another tab is open; sessionTabChanged renders on the switch
    // to this one, so it catches up then.
    if (sessionDetail_->selectedTab() == SessionTab::team) {
        sessionDetail_->teamChart()->updateChart(member ? std::optional<TeamMember>(*member) : std::nullopt,
                                                 setup_.iconRenderer, now);
    }
    renderSubagentReport(member, now);
    // Without a roster the blank member is just a placeholder: the null member yields no key,
    // which clears the crumbs.
    if (roster)
        renderTeamCrumbs(*roster, member);
    else
        renderTeamCrumbs(TeamMember{}, nullptr);

    std::optional<SessionDetailView::ReportedMember> reported;
    if (rail_->reportedSubagent() && member) {
        reported = SessionDetailView::ReportedMember{.name = member->name};
        if (setup_.iconRenderer) {
            // The renderer may have no picture for this member; the head then stays unset and the
            // name is shown alone.
            if (auto head = setup_.iconRenderer->character(member->variant, AgentIconRenderer::Style::head,
                                                           false, member->model))
                reported->head = setup_.iconRenderer->greyscale(*head);
        }
    }
    sessionDetail_->showTeam(member && !member->children.empty(), reported);
}

void QueueSurfaceController::renderTeamLines(const TeamMember* member, Date now) {
    std::optional<std::string> key;
    // The icon suffix forces a rebuild when the renderer appears or goes away, though the team
    // itself is unchanged. No member means no key, which matches the state where nothing is drawn.
    if (member) key = member->layoutKey() + (setup_.iconRenderer ? "|art" : "|plain");
    if (key == teamOverviewKey_) {
        if (!member) return;
        // The layout is the same, but status texts depend on the time, so they are rewritten in
        // place and the row widgets survive. Members without a stored label, such as finished ones
        // that were summed up, are skipped.
        for (const TeamMember& child : member->children) {
            const auto label = teamOverviewStatuses_.find(child.id);
            if (label != teamOverviewStatuses_.end() && label->second)
                label->second->setText(statusText(child, now));
        }
        return;
    }
    teamOverviewKey_ = key;
    std::map<SessionID, QPointer<TextLabel>> statuses;
    std::vector<QWidget*> views;
    if (member) {
        const QPointer<QueueSurfaceController> guard(this);
        // Copied, because `member` points into a roster that may be gone by the time of a click. A
        // click that names no session reveals this lead.
        const SessionID lead = member->id;
        views = makeTeamLines(
            *member, setup_.iconRenderer, now,
            [guard](const SessionID& session) {
                if (guard) guard->openTeamMember(session);
            },
            [guard, lead](const std::optional<SessionID>& session) {
                if (guard) guard->revealTeamMember(session.value_or(lead));
            },
            [&statuses](const SessionID& session, TextLabel* label) { statuses[session] = label; },
            shownDoneMembers, {}, {}, *setup_.timers);
    }
    fill(*sessionDetail_->teamLines(), views);
    teamOverviewStatuses_ = std::move(statuses);
}

void QueueSurfaceController::renderSubagentReport(const TeamMember* member, Date now) {
    std::optional<std::string> key;
    // A report is drawn just when the member found is the one the rail reports; otherwise the key
    // is empty and the area gets cleared.
    if (const std::optional<SessionID>& reported = rail_->reportedSubagent();
        reported && member && member->id == *reported) {
        // The layout key is joined by the reply, the task and the end time, so a change in one of
        // them redraws the report. With layout L, reply "ok", no task and no end yet, the key is
        // "L|ok||". The current time is left out, so the passing clock alone rebuilds nothing.
        key = member->layoutKey() + "|" + member->finalReply.value_or("") + "|" + member->task.value_or("") +
              "|" + (member->endedAt ? std::to_string(member->endedAt->secondsSinceReferenceDate) : "");
    }
    if (key == subagentReportKey_) return;
    subagentReportKey_ = key;
    std::vector<QWidget*> views;
    if (key) {
        const QPointer<QueueSurfaceController> guard(this);
        views = makeMemberDetail(
            *member, setup_.iconRenderer, now,
            [guard](const SessionID& session) {
                if (guard) guard->openTeamMember(session);
            },
            [guard, id = member->id](const std::optional<SessionID>& session) {
                if (guard) guard->revealTeamMember(session.value_or(id));
            },
            *setup_.timers);
    }
    fill(*sessionDetail_->subagentReport(), views);
}

void QueueSurfaceController::renderTeamCrumbs(const TeamMember& roster, const TeamMember* member) {
    std::vector<const TeamMember*> path;
    if (member) path = roster.path(member->id).value_or(std::vector<const TeamMember*>{});
    std::optional<std::string> key;
    // A member with nobody above it has an empty path and gets no crumbs. The member's own key is
    // added after the path's, so a change in its name or standing redraws the row too.
    if (member && !path.empty()) {
        std::string joined;
        for (const TeamMember* crumb : path) joined += crumbKey(*crumb) + ">";
        key = joined + crumbKey(*member) + (setup_.iconRenderer ? "|art" : "|plain");
    }
    if (key == teamCrumbsKey_) return;
    teamCrumbsKey_ = key;
    std::vector<QWidget*> views;
    if (key) {
        const QPointer<QueueSurfaceController> guard(this);
        views.push_back(makeOpenMemberRow(
            path, *member, setup_.iconRenderer,
            [guard](const SessionID& session) {
                if (guard) guard->openTeamMember(session);
            },
            *setup_.timers));
    }
    fill(*sessionDetail_->teamCrumbs(), views);
}

void QueueSurfaceController::loadTeamTree() {
    if (setup_.presentation != SurfacePresentation::hud || !snapshot_) return;
    // Loads when the session detail is on screen or has been asked for, and not for other rail
    // modes.
    if (!(rail_->isVisible() || rail_->hudDetailRequested()) || rail_->mode() != DetailMode::session) return;
    const std::optional<SessionID> session = rail_->subject();
    if (!session) return;
    // The callback compares this copy with generation_ to tell whether it still belongs to the
    // same opening of the surface.
    const std::uint64_t generation = generation_;
    const QPointer<QueueSurfaceController> guard(this);
    setup_.teamRosters->load(*session, *snapshot_, setup_.clock->now(), [guard, generation](bool changed) {
        // A tree that comes after the surface closed or opened again is for a view long gone.
        if (!changed || !guard || guard->generation_ != generation) return;
        guard->renderSessionDetail(guard->setup_.clock->now());
        guard->updateDetachedDetailPanel();
        if (guard->onDidRender) guard->onDidRender();
    });
}

void QueueSurfaceController::openTeamMember(const SessionID& session) {
    if (!snapshot_) return;
    const bool live = std::any_of(snapshot_->agents.begin(), snapshot_->agents.end(),
                                  [&](const SharedValue<Agent>& agent) { return agent->id == session; });
    // A member that is still among the snapshot's agents opens as an ordinary pinned session. One
    // that is not can be shown only as a report from the roster, and a session found in neither is
    // ignored.
    if (live) {
        sessionDetail_->selectTab(SessionTab::overview);
        inspectSession(session, true);
        return;
    }
    const std::shared_ptr<const TeamMember> roster = teamRoster();
    if (!roster || !roster->find(session)) return;
    // Counted up before the rail changes; the pane host reads this number through its revision
    // callback.
    ++interactionRevision_;
    rail_->report(session);
    refreshInspection();
    // A report opens at its top, not where the chart it was chosen from had been scrolled to.
    sessionDetail_->scroll().verticalScrollBar()->setValue(0);
    root_->setFocus(Qt::OtherFocusReason);
}

void QueueSurfaceController::revealTeamMember(const SessionID& session) {
    sessionDetail_->teamChart()->reveal(session);
    // Selected before rendering, since renderTeam updates the chart only while this tab is open.
    sessionDetail_->selectTab(SessionTab::team);
    renderSessionDetail(setup_.clock->now());
    updateDetachedDetailPanel();
    if (onDidRender) onDidRender();
}

void QueueSurfaceController::goUpLevel() {
    const std::shared_ptr<const TeamMember> roster = teamRoster();
    const std::optional<SessionID> current = rail_->subject();
    if (!roster || !current) return;
    const std::optional<std::vector<const TeamMember*>> path = roster->path(*current);
    // The last entry of the path is the nearest member above. Going through openTeamMember means a
    // parent that is still live opens as a session and a finished one as a report; at the top of
    // the team nothing happens.
    if (path && !path->empty()) openTeamMember(path->back()->id);
}

void QueueSurfaceController::sessionTabChanged(SessionTab tab) {
    // Switching to one of these two tabs renders the detail at once instead of waiting for the
    // next pass. The detached panel and the listener are updated for every tab.
    if (tab == SessionTab::team || tab == SessionTab::activity) renderSessionDetail(setup_.clock->now());
    updateDetachedDetailPanel();
    if (onDidRender) onDidRender();
}

}  // namespace glim::app
